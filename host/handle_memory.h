#pragma once

// Host memory handles as the effect uses them: locked for the length of a
// scope, and disposed unless handed over to the host. Handles are made from
// bytes by makeHandleFromBytes() (host/arbitrary_data.h).

#include "host/sdk/effect_api.h"
#include "host/sdk/effect_suites.h"

#include <cstddef>

// HandleLock
//
// Locks `handle` for its lifetime. data() is null when `handle` is null or
// the host could not lock it; the handle is unlocked on destruction only
// when the lock succeeded.
class HandleLock {
public:
    HandleLock(const PF_HandleSuite2& suite, PF_Handle handle)
        : suite_(suite), handle_(handle), data_(handle ? suite.host_lock_handle(handle) : nullptr)
    {
    }
    ~HandleLock()
    {
        if (data_) suite_.host_unlock_handle(handle_);
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;

    void* data() const { return data_; }

private:
    const PF_HandleSuite2& suite_;
    PF_Handle handle_;
    void* data_;
};

// OwnedHandle
//
// Disposes the handle it holds on destruction unless release() handed it on.
class OwnedHandle {
public:
    OwnedHandle(const PF_HandleSuite2& suite, PF_Handle handle) : suite_(suite), handle_(handle) {}
    ~OwnedHandle()
    {
        if (handle_) suite_.host_dispose_handle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    PF_Handle get() const { return handle_; }
    PF_Handle release()
    {
        PF_Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    const PF_HandleSuite2& suite_;
    PF_Handle handle_;
};
