/*
 * Answers the host's requests about an arbitrary-data parameter whose value is a handle to a flat
 * block of bytes. The callback picks the request by selector, checks the pointer the answer goes
 * to and passes the work to small helpers. Requests that produce a value all end in
 * makeHandleFromBytes, which keeps new blocks at or above the minimum size. The bytes in memory
 * are also the saved form, so flattening and unflattening are plain copies.
 */
#include "host/arbitrary_data.h"

#include "host/handle_memory.h"
#include "host/suites.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

std::size_t handleSize(const PF_HandleSuite2& handles, PF_Handle handle)
{
    return handle ? handles.host_get_handle_size(handle) : 0;
}

// Deep copy of `source` into `*slot`; a null or empty source gives the empty
// value. A source that cannot be locked gives PF_Err_OUT_OF_MEMORY rather
// than a copy of zeros, which would silently drop the artwork.
PF_Err copyValue(const PF_HandleSuite2& handles, PF_Handle source, PF_Handle* slot)
{
    const std::size_t size = handleSize(handles, source);
    if (size == 0) return makeHandleFromBytes(handles, nullptr, 0, slot);
    HandleLock locked(handles, source);
    if (!locked.data()) return PF_Err_OUT_OF_MEMORY;
    return makeHandleFromBytes(handles, locked.data(), size, slot);
}

// A null handle counts as size 0, so it equals another null handle but not a block of zeros.
// Comparing sizes first also keeps memcmp within both blocks.
PF_ArbCompareResult compareValues(const PF_HandleSuite2& handles, PF_Handle a, PF_Handle b)
{
    const std::size_t sizeA = handleSize(handles, a);
    const std::size_t sizeB = handleSize(handles, b);
    if (sizeA != sizeB) return PF_ArbCompare_NOT_EQUAL;
    if (sizeA == 0) return PF_ArbCompare_EQUAL;
    HandleLock lockedA(handles, a);
    HandleLock lockedB(handles, b);
    // Bytes that cannot be read are not known to be equal.
    if (!lockedA.data() || !lockedB.data()) return PF_ArbCompare_NOT_EQUAL;
    return std::memcmp(lockedA.data(), lockedB.data(), sizeA) == 0 ? PF_ArbCompare_EQUAL
                                                                 : PF_ArbCompare_NOT_EQUAL;
}

// Flat size of a value: the handle's size; a null handle is saved as the
// empty value, 4 zero bytes.
std::size_t flatSize(const PF_HandleSuite2& handles, PF_Handle handle)
{
    return handle ? handleSize(handles, handle) : kMinimumArbitraryBytes;
}

PF_Err flatten(const PF_HandleSuite2& handles, PF_Handle handle, A_u_long bufferSize, void* buffer)
{
    const std::size_t size = flatSize(handles, handle);
    // Reached only by a non-null handle of size 0: there is nothing to write, so even a null
    // buffer is accepted.
    if (size == 0) return PF_Err_NONE;
    // A buffer that cannot hold the value would save a project without its
    // artwork while reporting success: refuse instead.
    if (!buffer || bufferSize < size) return PF_Err_BAD_CALLBACK_PARAM;
    // There is no block to lock here, so the empty value is written directly, in the size that
    // flatSize reported for it.
    if (!handle) {
        std::memset(buffer, 0, size);
        return PF_Err_NONE;
    }
    HandleLock locked(handles, handle);
    if (!locked.data()) return PF_Err_OUT_OF_MEMORY;
    std::memcpy(buffer, locked.data(), size);
    return PF_Err_NONE;
}

// Writes the fixed text, cut to fit and always terminated: a 4-byte buffer gets at most 3
// characters and the terminator. Size 0 has to return early, because bufferSize - 1 would wrap to
// a huge unsigned count.
void printValue(A_u_long bufferSize, A_char* buffer)
{
    if (!buffer || bufferSize == 0) return;
    const std::string_view text = kImportedDataPrintText;
    const std::size_t n = std::min<std::size_t>(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

// Writes *slot only on success, so after an error it still holds what it held before. On success
// the caller takes over the new handle.
PF_Err makeHandleFromBytes(const PF_HandleSuite2& handles, const void* bytes, std::size_t length,
                           PF_Handle* slot)
{
    // Short input is padded rather than refused: with a minimum of 4, two bytes become those two
    // followed by two zeros.
    const std::size_t size = std::max(length, kMinimumArbitraryBytes);
    // The host takes a 32-bit size. A larger one would be cut by the cast below, and the copy
    // would then run past the smaller block.
    if (size > 0xFFFFFFFFu) return PF_Err_OUT_OF_MEMORY;
    OwnedHandle handle(handles, handles.host_new_handle(static_cast<A_u_long>(size)));
    if (!handle.get()) return PF_Err_OUT_OF_MEMORY;
    {
        // The inner scope destroys the lock before the handle is released to the caller.
        HandleLock lock(handles, handle.get());
        if (!lock.data()) return PF_Err_OUT_OF_MEMORY;
        // Clears the padding as well, since comparing and flattening read the whole block. Null
        // bytes with a non-zero length leave a zeroed block of that length.
        std::memset(lock.data(), 0, size);
        if (bytes && length != 0) std::memcpy(lock.data(), bytes, length);
    }
    *slot = handle.release();
    return PF_Err_NONE;
}

PF_Err arbitraryCallback(PF_InData* in_data, PF_ArbParamsExtra* extra)
{
    if (!extra) return PF_Err_BAD_CALLBACK_PARAM;
    SuiteHandler suites(in_data ? in_data->pica_basicP : nullptr);
    auto& u = extra->u;
    switch (extra->which_function) {
    case PF_Arbitrary_NEW_FUNC:
        if (!u.new_func_params.arbPH) return PF_Err_BAD_CALLBACK_PARAM;
        return makeHandleFromBytes(suites.handles(), nullptr, 0, u.new_func_params.arbPH);
    case PF_Arbitrary_DISPOSE_FUNC:
        if (u.dispose_func_params.arbH) {
            suites.handles().host_dispose_handle(u.dispose_func_params.arbH);
        }
        return PF_Err_NONE;
    case PF_Arbitrary_COPY_FUNC:
        if (!u.copy_func_params.dst_arbPH) return PF_Err_BAD_CALLBACK_PARAM;
        return copyValue(suites.handles(), u.copy_func_params.src_arbH,
                         u.copy_func_params.dst_arbPH);
    // Shares flatSize with the flatten request, so a buffer allocated from this answer passes
    // flatten's size check as long as the value is unchanged.
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        if (!u.flat_size_func_params.flat_data_sizePLu) return PF_Err_BAD_CALLBACK_PARAM;
        *u.flat_size_func_params.flat_data_sizePLu =
            static_cast<A_u_long>(flatSize(suites.handles(), u.flat_size_func_params.arbH));
        return PF_Err_NONE;
    case PF_Arbitrary_FLATTEN_FUNC:
        return flatten(suites.handles(), u.flatten_func_params.arbH,
                       u.flatten_func_params.buf_sizeLu, u.flatten_func_params.flat_dataPV);
    case PF_Arbitrary_UNFLATTEN_FUNC:
        if (!u.unflatten_func_params.arbPH) return PF_Err_BAD_CALLBACK_PARAM;
        // Without flat data the buffer size is ignored, so the result is the empty value and not a
        // zeroed block of that size.
        return makeHandleFromBytes(suites.handles(), u.unflatten_func_params.flat_dataPV,
                                   u.unflatten_func_params.flat_dataPV
                                       ? u.unflatten_func_params.buf_sizeLu
                                       : 0,
                                   u.unflatten_func_params.arbPH);
    case PF_Arbitrary_INTERP_FUNC:
        // No interpolation between artworks: the earlier keyframe is held.
        if (!u.interp_func_params.interpPH) return PF_Err_BAD_CALLBACK_PARAM;
        // The held value is a deep copy, so the result and the left keyframe never share a handle.
        return copyValue(suites.handles(), u.interp_func_params.left_arbH,
                         u.interp_func_params.interpPH);
    // Failure to read a value shows up as "not equal" in the result; the request itself still
    // succeeds.
    case PF_Arbitrary_COMPARE_FUNC:
        if (!u.compare_func_params.compareP) return PF_Err_BAD_CALLBACK_PARAM;
        *u.compare_func_params.compareP = compareValues(
            suites.handles(), u.compare_func_params.a_arbH, u.compare_func_params.b_arbH);
        return PF_Err_NONE;
    case PF_Arbitrary_PRINT_SIZE_FUNC:
        if (u.print_size_func_params.print_sizePLu) {
            *u.print_size_func_params.print_sizePLu = kImportedDataPrintSize;
        }
        return PF_Err_NONE;
    case PF_Arbitrary_PRINT_FUNC:
        printValue(u.print_func_params.print_sizeLu, u.print_func_params.print_bufferPC);
        return PF_Err_NONE;
    // The text is not parsed: printing writes only a fixed description, so scanning yields the
    // empty value whatever the input.
    case PF_Arbitrary_SCAN_FUNC:
        if (!u.scan_func_params.arbPH) return PF_Err_BAD_CALLBACK_PARAM;
        return makeHandleFromBytes(suites.handles(), nullptr, 0, u.scan_func_params.arbPH);
    // Unknown selectors report success and leave the request's parameters untouched.
    default:
        return PF_Err_NONE;
    }
}
