/*
 * Makes a zero-filled handle of kMinHandleBytes, unlocked before ownership passes to `slot`; on
 * failure `slot` stays untouched and the guard disposes the handle.
 */
#include "host/handle_memory.h"

#include <cstring>

PF_Err makeEmptyHandle(const PF_HandleSuite2& suite, PF_Handle* slot)
{
    OwnedHandle handle(suite, suite.host_new_handle(kMinHandleBytes));
    if (!handle.get()) return PF_Err_OUT_OF_MEMORY;
    {
        HandleLock lock(suite, handle.get());
        if (!lock.data()) return PF_Err_OUT_OF_MEMORY;
        std::memset(lock.data(), 0, kMinHandleBytes);
    }
    *slot = handle.release();
    return PF_Err_NONE;
}
