/*
 * Plays the host to an effect module: it sends commands to the module's entry point and answers
 * the callbacks and suite calls made meanwhile. setUpEffect resets the parameter list and sends
 * the set-up commands, during which addParam fills it; sendCommand passes pointers into that list.
 * Interaction and render callbacks find their Host through effect_ref, suite functions through
 * tCurrentHost, which HostCallScope sets for the length of a command. countCall counts calls and
 * injects faults, and host.mutex guards the shared books. Wrong use is noted in host.misuse, which
 * hostProblems reports with whatever is still held.
 */
#include "app/host_runtime.h"

#include "app/module_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The Host whose command is in progress on this thread: suite functions
// carry no context, so they act for this one.
thread_local Host* tCurrentHost = nullptr;

// Valid because makeInData puts the Host's own address into effect_ref.
Host& hostOf(PF_ProgPtr effect_ref)
{
    return *static_cast<Host*>(effect_ref);
}

// countCall()
//
// Counts one call of `call` and returns the error it must fail with, or
// PF_Err_NONE. Throws std::bad_alloc for a fault that asks for it. The mutex
// must not be held by the caller.
PF_Err countCall(Host& host, HostCall call, const char* suite = nullptr)
{
    bool throwNow = false;
    PF_Err error = PF_Err_NONE;
    {
        std::lock_guard lock(host.mutex);
        ++host.calls[static_cast<std::size_t>(call)];
        for (Fault& fault : host.faults) {
            if (fault.call != call) continue;
            // A fault that names a suite counts acquisitions of that suite alone; one without a
            // name counts them all.
            if (call == HostCall::acquireSuite && !fault.suite.empty() &&
                (!suite || fault.suite != suite))
                continue;
            ++fault.seen;
            // An nth of 0 fails each matching call. With nth 3, calls 1 and 2 pass, the third
            // fails and later ones pass again.
            if (fault.nth != 0 && fault.seen != fault.nth) continue;
            if (fault.throwBadAlloc) throwNow = true;
            else if (error == PF_Err_NONE) error = fault.error == PF_Err_NONE ? 1 : fault.error;
        }
    }
    // Throwing waits until the loop is over, so that each matching fault has counted this call. It
    // takes precedence over an error code.
    if (throwNow) throw std::bad_alloc();
    return error;
}

// Takes the mutex itself; code that already holds it appends to host.misuse directly.
void recordMisuse(Host& host, std::string what)
{
    std::lock_guard lock(host.mutex);
    host.misuse.push_back(std::move(what));
}

// Looks at both the default and the value of arbitrary parameters. It takes no lock, so callers
// hold the mutex.
bool ownsHandle(const Host& host, PF_Handle handle)
{
    for (const ParamSlot& slot : host.params) {
        if (slot.def.param_type != PF_Param_ARBITRARY_DATA) continue;
        if (slot.def.u.arb_d.dephault == handle || slot.def.u.arb_d.value == handle) return true;
    }
    return false;
}

// The handle is the address of the block's data pointer, so dereferencing it gives the bytes. The
// block lives on the heap behind a unique_ptr, which keeps that address fixed as the map changes.
// Code that changes the size of bytes must set data again. The caller holds the mutex.
PF_Handle newHandleLocked(Host& host, std::size_t size)
{
    auto block = std::make_unique<HandleBlock>();
    block->bytes.assign(size, 0);
    block->data = block->bytes.data();
    auto handle = reinterpret_cast<PF_Handle>(&block->data);
    host.handles.emplace(handle, std::move(block));
    return handle;
}

// Returns null for a handle the host does not know. The caller holds the mutex, and the pointer is
// good until the handle is erased.
HandleBlock* findHandle(Host& host, PF_Handle handle)
{
    auto it = host.handles.find(handle);
    return it == host.handles.end() ? nullptr : it->second.get();
}

// ----- interaction callbacks ----------------------------------------------

std::string groupForNewParam(const Host& host)
{
    // The open groups form a stack: after start A, start B and one end, a new parameter belongs to
    // A. An end without a start is ignored.
    std::vector<std::string> open;
    for (const ParamSlot& slot : host.params) {
        if (slot.def.param_type == PF_Param_GROUP_START) open.emplace_back(slot.def.name);
        if (slot.def.param_type == PF_Param_GROUP_END && !open.empty()) open.pop_back();
    }
    return open.empty() ? std::string() : open.back();
}

PF_Err addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def)
{
    Host& host = hostOf(effect_ref);
    // countCall locks the mutex itself, so it has to come before the lock below. The other
    // callbacks keep the same order.
    if (PF_Err err = countCall(host, HostCall::addParam)) return err;
    if (index != PF_ParamIndex_APPEND) {
        recordMisuse(host, "add_param: index " + std::to_string(index) + " instead of append");
        return PF_Err_INVALID_INDEX;
    }

    std::lock_guard lock(host.mutex);
    const PF_ParamType type = def->param_type;
    const bool isGroupMark = type == PF_Param_GROUP_START || type == PF_Param_GROUP_END;
    // Worked out before the new slot is appended, so the search sees just the parameters before
    // it. Group marks themselves get no group.
    std::string group = isGroupMark ? std::string() : groupForNewParam(host);
    ParamSlot& added = host.params.emplace_back();
    added.def = *def;
    // Ends the name even if the effect filled the whole array.
    added.def.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = '\0';
    added.diskId = def->uu.id;
    added.group = std::move(group);
    PF_ParamDefUnion& u = added.def.u;
    switch (type) {
    case PF_Param_POPUP:
        // The slot keeps its own copy of the text and the definition points at that copy, so the
        // effect's string need not outlive the call.
        added.text = u.pd.u.namesptr ? u.pd.u.namesptr : "";
        u.pd.u.namesptr = added.text.c_str();
        break;
    case PF_Param_BUTTON:
        added.text = u.button_d.u.namesptr ? u.button_d.u.namesptr : "";
        u.button_d.u.namesptr = added.text.c_str();
        break;
    case PF_Param_CHECKBOX:
        added.text = u.bd.u.nameptr ? u.bd.u.nameptr : "";
        // A missing checkbox name stays null, whereas popup and button texts become an empty
        // string.
        u.bd.u.nameptr = u.bd.u.nameptr ? added.text.c_str() : nullptr;
        break;
    case PF_Param_FLOAT_SLIDER:
        // The description is dropped rather than copied, so no pointer to the effect's string
        // stays in the slot.
        u.fs_d.value_desc = nullptr;
        break;
    case PF_Param_POINT:
        // Point defaults are percentages of the layer; the value is in pixels.
        u.td.x_value = static_cast<PF_Fixed>(
            std::lround(double(u.td.x_dephault) * host.layerWidth / 100.0));
        u.td.y_value = static_cast<PF_Fixed>(
            std::lround(double(u.td.y_dephault) * host.layerHeight / 100.0));
        break;
    case PF_Param_ARBITRARY_DATA: {
        // The host takes over the default handle and fills the value with a
        // copy of it.
        PF_Handle dephault = u.arb_d.dephault;
        u.arb_d.value = nullptr;
        if (dephault) {
            HandleBlock* block = findHandle(host, dephault);
            if (!block) {
                host.misuse.push_back("add_param: default handle not made by the host");
                // The unknown handle is dropped so that the slot refers to no memory outside the
                // host's books; the parameter is still added, without a value.
                u.arb_d.dephault = nullptr;
            } else {
                PF_Handle value = newHandleLocked(host, block->bytes.size());
                findHandle(host, value)->bytes = block->bytes;
                // Copying the bytes may have moved the buffer, so the data pointer is set again.
                findHandle(host, value)->data = findHandle(host, value)->bytes.data();
                u.arb_d.value = value;
            }
        }
        break;
    }
    default:
        break;
    }
    return PF_Err_NONE;
}

// A 16.16 fixed-point coordinate scaled by `scale`, to the nearest value.
PF_Fixed scaledFixed(PF_Fixed value, PF_RationalScale scale)
{
    // A zero denominator means no scaling. With 1/2, a coordinate of 100 pixels (6553600) becomes
    // 3276800, which is 50 pixels.
    if (scale.den == 0) return value;
    return static_cast<PF_Fixed>(
        std::llround(static_cast<double>(value) * scale.num / static_cast<double>(scale.den)));
}

PF_Err checkoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long, A_long, A_u_long,
                     PF_ParamDef* param)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::checkoutParam)) return err;
    std::lock_guard lock(host.mutex);
    if (index < 0 || index >= static_cast<PF_ParamIndex>(host.params.size())) {
        host.misuse.push_back("checkout_param: no parameter " + std::to_string(index));
        return PF_Err_INVALID_INDEX;
    }
    *param = host.params[static_cast<std::size_t>(index)].def;
    if (param->param_type == PF_Param_POINT) {
        // A point is handed out in the coordinates of the layer as rendered,
        // scaled by the downsample ratio as the layer itself is.
        param->u.td.x_value = scaledFixed(param->u.td.x_value, host.downsampleX);
        param->u.td.y_value = scaledFixed(param->u.td.y_value, host.downsampleY);
    }
    // Check-outs are tracked by the address of the effect's record, so the effect must check in
    // the very record it passed here. Reusing a record too early is noted, but the call still
    // succeeds.
    if (!host.checkedOutParams.emplace(param, index).second)
        host.misuse.push_back("checkout_param: parameter " + std::to_string(index) +
                              " checked out into a record still checked out");
    return PF_Err_NONE;
}

PF_Err checkinParam(PF_ProgPtr effect_ref, PF_ParamDef* param)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::checkinParam)) return err;
    std::lock_guard lock(host.mutex);
    // Erasing by address closes the check-out; a result of 0 means the record was not open, which
    // covers a second check-in.
    if (host.checkedOutParams.erase(param) == 0) {
        host.misuse.push_back("checkin_param: record not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

// Answers that the work should go on. Like progressCallback and guidMixIn, it is not counted and
// cannot be given a fault.
PF_Err abortCallback(PF_ProgPtr)
{
    return PF_Err_NONE;
}

PF_Err progressCallback(PF_ProgPtr, A_long, A_long)
{
    return PF_Err_NONE;
}

// ----- pre-render and smart-render callbacks --------------------------------

A_long scaled(int size, PF_RationalScale scale)
{
    // The 64-bit product cannot overflow for int operands, and the division drops the fraction:
    // 1081 at 1/2 gives 540.
    return scale.den == 0 ? size : static_cast<A_long>(std::int64_t(size) * scale.num / scale.den);
}

PF_Err checkoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long, const PF_RenderRequest* req,
                     A_long, A_long, A_u_long, PF_CheckoutResult* result)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::checkoutLayer)) return err;
    // Parameter 0 is the input layer that clearParams creates, and no other layer can be checked
    // out here.
    if (index != 0) {
        recordMisuse(host, "checkout_layer: parameter " + std::to_string(index) + " is no layer");
        return PF_Err_INVALID_INDEX;
    }
    const A_long width = scaled(host.layerWidth, host.downsampleX);
    const A_long height = scaled(host.layerHeight, host.downsampleY);
    *result = PF_CheckoutResult{};
    result->max_result_rect = {0, 0, width, height};
    PF_LRect r = req->rect;
    r.left = std::max<A_long>(r.left, 0);
    r.top = std::max<A_long>(r.top, 0);
    // The right edge is cut to the layer but not below the left one, so a request outside gives an
    // empty rectangle: left 2000, right 2100 on a width of 1920 gives 2000 to 2000.
    r.right = std::max(std::min(r.right, width), r.left);
    r.bottom = std::max(std::min(r.bottom, height), r.top);
    result->result_rect = r;
    result->par = {1, 1};
    result->ref_width = width;
    result->ref_height = height;
    return PF_Err_NONE;
}

PF_Err guidMixIn(PF_ProgPtr, A_u_long, const void*)
{
    return PF_Err_NONE;
}

PF_Err checkoutLayerPixels(PF_ProgPtr effect_ref, A_long, PF_EffectWorld** pixels)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::checkoutLayerPixels)) return err;
    std::lock_guard lock(host.mutex);
    *pixels = host.layer ? &host.layer->world : nullptr;
    // Counted even when there is no layer and the pointer is null, so each successful check-out
    // needs its check-in.
    ++host.checkedOutLayerPixels;
    return PF_Err_NONE;
}

PF_Err checkinLayerPixels(PF_ProgPtr effect_ref, A_long)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::checkinLayerPixels)) return err;
    std::lock_guard lock(host.mutex);
    // Checking in after a failed check-out is allowed and does nothing.
    if (host.checkedOutLayerPixels > 0) --host.checkedOutLayerPixels;
    return PF_Err_NONE;
}

PF_Err checkoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::checkoutOutput)) return err;
    std::lock_guard lock(host.mutex);
    *output = host.output ? &host.output->world : nullptr;
    return PF_Err_NONE;
}

// ----- suites ----------------------------------------------------------------

A_long ansiSprintf(A_char* buffer, const A_char* format, ...)
{
    // Without a command in progress there is no Host to count for, and the text is formatted all
    // the same.
    if (Host* host = tCurrentHost) {
        if (countCall(*host, HostCall::ansiSprintf) != PF_Err_NONE) return 0;
    }
    va_list args;
    va_start(args, format);
    // The suite call carries no buffer size, so the buffer must hold PF_MAX_EFFECT_MSG_LEN + 1
    // characters. Longer text is cut there, while the returned length is that of the uncut text.
    const int n = std::vsnprintf(buffer, PF_MAX_EFFECT_MSG_LEN + 1, format, args);
    va_end(args);
    return n;
}

A_long ansiStrcpy(A_char* dest, const A_char* src)
{
    std::strcpy(dest, src);
    return static_cast<A_long>(std::strlen(dest));
}

PF_Handle hostNewHandleCb(A_u_long size)
{
    Host* host = tCurrentHost;
    // Null stands for both a requested fault and a call outside a command, since this function has
    // no error code to return.
    if (!host || countCall(*host, HostCall::newHandle) != PF_Err_NONE) return nullptr;
    std::lock_guard lock(host->mutex);
    return newHandleLocked(*host, size);
}

void* hostLockHandleCb(PF_Handle handle)
{
    Host* host = tCurrentHost;
    if (!host || countCall(*host, HostCall::lockHandle) != PF_Err_NONE) return nullptr;
    std::lock_guard lock(host->mutex);
    HandleBlock* block = findHandle(*host, handle);
    if (!block) {
        host->misuse.push_back("host_lock_handle: unknown handle");
        return nullptr;
    }
    // Locks nest: two locks need two unlocks before the handle counts as free.
    ++block->locks;
    return block->data;
}

void hostUnlockHandleCb(PF_Handle handle)
{
    Host* host = tCurrentHost;
    if (!host) return;
    // The function returns nothing, so a fault's error code has no effect here, though one that
    // asks for std::bad_alloc still throws. The same holds for hostDisposeHandleCb.
    countCall(*host, HostCall::unlockHandle);
    std::lock_guard lock(host->mutex);
    HandleBlock* block = findHandle(*host, handle);
    if (!block || block->locks == 0) {
        host->misuse.push_back("host_unlock_handle: handle not locked");
        return;
    }
    --block->locks;
}

void hostDisposeHandleCb(PF_Handle handle)
{
    Host* host = tCurrentHost;
    if (!host) return;
    countCall(*host, HostCall::disposeHandle);
    std::lock_guard lock(host->mutex);
    HandleBlock* block = findHandle(*host, handle);
    if (!block) {
        host->misuse.push_back("host_dispose_handle: unknown handle");
        return;
    }
    // Disposing a locked or owned handle is noted, and the block is freed anyway.
    if (block->locks > 0) host->misuse.push_back("host_dispose_handle: handle still locked");
    if (ownsHandle(*host, handle))
        host->misuse.push_back("host_dispose_handle: handle held by a parameter");
    host->handles.erase(handle);
}

A_u_long hostGetHandleSizeCb(PF_Handle handle)
{
    Host* host = tCurrentHost;
    // A null handle is answered before the call is counted, so it neither shows in callCount nor
    // uses up a fault.
    if (!host || !handle) return 0;
    // A failing size query answers 0, as for a handle the host does not know.
    if (countCall(*host, HostCall::getHandleSize) != PF_Err_NONE) return 0;
    std::lock_guard lock(host->mutex);
    HandleBlock* block = findHandle(*host, handle);
    if (!block) {
        host->misuse.push_back("host_get_handle_size: unknown handle");
        return 0;
    }
    return static_cast<A_u_long>(block->bytes.size());
}

PF_Err hostResizeHandleCb(A_u_long newSize, PF_Handle* handleP)
{
    Host* host = tCurrentHost;
    if (!host) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(host->mutex);
    HandleBlock* block = handleP ? findHandle(*host, *handleP) : nullptr;
    if (!block) return PF_Err_BAD_CALLBACK_PARAM;
    block->bytes.resize(newSize, 0);
    // The buffer may have moved, so the data pointer is refreshed. The handle keeps its value,
    // because it is the address of that pointer; added bytes are zero.
    block->data = block->bytes.data();
    return PF_Err_NONE;
}

PF_Err getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    Host* host = tCurrentHost;
    if (!host) return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err err = countCall(*host, HostCall::getPixelFormat)) return err;
    std::lock_guard lock(host->mutex);
    for (const HostWorld* w : {host->layer.get(), host->output.get()}) {
        // Worlds are recognised by address, so a copy the effect makes of the world record is not
        // found.
        if (w && world == &w->world) {
            *format = w->format;
            return PF_Err_NONE;
        }
    }
    host->misuse.push_back("PF_GetPixelFormat: world not handed out by the host");
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err updateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def)
{
    Host& host = hostOf(effect_ref);
    if (PF_Err err = countCall(host, HostCall::updateParamUI)) return err;
    std::lock_guard lock(host.mutex);
    if (index < 0 || index >= static_cast<PF_ParamIndex>(host.params.size())) {
        host.misuse.push_back("PF_UpdateParamUI: no parameter " + std::to_string(index));
        return PF_Err_INVALID_INDEX;
    }
    ParamSlot& slot = host.params[static_cast<std::size_t>(index)];
    // The interface flags are the one thing taken over; other changes in the effect's copy of the
    // definition are ignored.
    slot.def.ui_flags = def->ui_flags;
    return PF_Err_NONE;
}

const PF_ANSICallbacksSuite1 kAnsiSuite = {ansiSprintf, ansiStrcpy};
const PF_HandleSuite2 kHandleSuite = {hostNewHandleCb,     hostLockHandleCb,
                                      hostUnlockHandleCb,  hostDisposeHandleCb,
                                      hostGetHandleSizeCb, hostResizeHandleCb};
const PF_WorldSuite2 kWorldSuite = {getPixelFormat};
const PF_ParamUtilsSuite3 kParamUtilsSuite = {updateParamUI};

struct OfferedSuite {
    const char* name;
    A_long version;
    const void* suite;
};

// The suites on offer. acquireSuite wants both name and version to match exactly, so a newer or
// older version counts as missing.
const OfferedSuite kOfferedSuites[] = {
    {kPFANSISuite, kPFANSISuiteVersion1, &kAnsiSuite},
    {kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite},
    {kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &kParamUtilsSuite},
};

SPErr acquireSuite(const char* name, A_long version, const void** suite)
{
    *suite = nullptr;
    Host* host = tCurrentHost;
    if (!host) return A_Err_MISSING_SUITE;
    if (PF_Err err = countCall(*host, HostCall::acquireSuite, name)) return err;
    for (const OfferedSuite& offered : kOfferedSuites) {
        if (std::strcmp(offered.name, name) == 0 && offered.version == version) {
            std::lock_guard lock(host->mutex);
            // Holds are counted per name, and each acquisition needs its own release.
            ++host->acquiredSuites[name];
            *suite = offered.suite;
            return A_Err_NONE;
        }
    }
    return A_Err_MISSING_SUITE;
}

SPErr releaseSuite(const char* name, A_long)
{
    Host* host = tCurrentHost;
    if (!host) return A_Err_GENERIC;
    if (PF_Err err = countCall(*host, HostCall::releaseSuite)) return err;
    std::lock_guard lock(host->mutex);
    auto it = host->acquiredSuites.find(name);
    // The entry stays in the map after its last release, so a count of 0 means not held, just like
    // no entry.
    if (it == host->acquiredSuites.end() || it->second == 0) {
        host->misuse.push_back(std::string("ReleaseSuite: \"") + name + "\" not held");
        return A_Err_PARAMETER;
    }
    --it->second;
    return A_Err_NONE;
}

A_Boolean isEqual(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

SPErr allocateBlock(size_t size, void** block)
{
    *block = std::malloc(size ? size : 1);
    return *block ? A_Err_NONE : A_Err_ALLOC;
}

// Frees blocks from allocateBlock and reallocateBlock, which use malloc and realloc; a null block
// is allowed.
SPErr freeBlock(void* block)
{
    std::free(block);
    return A_Err_NONE;
}

// A size of 0 is raised to 1, since realloc may free the block or return null for 0. After a
// failure the old block is still valid and still the caller's.
SPErr reallocateBlock(void* block, size_t newSize, void** newBlock)
{
    *newBlock = std::realloc(block, newSize ? newSize : 1);
    return *newBlock ? A_Err_NONE : A_Err_ALLOC;
}

SPErr undefinedSuiteCall()
{
    return A_Err_GENERIC;
}

SPBasicSuite gBasicSuite = {acquireSuite, releaseSuite,    isEqual,           allocateBlock,
                            freeBlock,    reallocateBlock, undefinedSuiteCall};

PF_PreRenderCallbacks gPreRenderCallbacks = {checkoutLayer, guidMixIn};
PF_SmartRenderCallbacks gSmartRenderCallbacks = {checkoutLayerPixels, checkinLayerPixels,
                                                 checkoutOutput};

// Frees the handles of arbitrary parameters without asking the effect, then starts the list again
// with the input layer as parameter 0, so the effect's own parameters begin at index 1.
void clearParams(Host& host)
{
    for (ParamSlot& slot : host.params) {
        if (slot.def.param_type != PF_Param_ARBITRARY_DATA) continue;
        host.handles.erase(slot.def.u.arb_d.dephault);
        host.handles.erase(slot.def.u.arb_d.value);
    }
    host.params.clear();
    ParamSlot& layer = host.params.emplace_back();
    layer.def.param_type = PF_Param_LAYER;
    std::strncpy(layer.def.name, kInputLayerName, PF_MAX_EFFECT_PARAM_NAME_LEN);
    layer.def.u.ld.dephault = PF_LayerDefault_MYSELF;
}

}  // namespace

// Remembers the Host that was current, so that a command sent to another Host from within a
// command gives the outer one back afterwards. Scopes have to end on the thread that made them, in
// reverse order.
HostCallScope::HostCallScope(Host& host) : previous_(tCurrentHost)
{
    tCurrentHost = &host;
}

HostCallScope::~HostCallScope()
{
    tCurrentHost = previous_;
}

const char* hostCallName(HostCall call)
{
    switch (call) {
    case HostCall::addParam: return "add_param";
    case HostCall::checkoutParam: return "checkout_param";
    case HostCall::checkinParam: return "checkin_param";
    case HostCall::checkoutLayer: return "checkout_layer";
    case HostCall::checkoutLayerPixels: return "checkout_layer_pixels";
    case HostCall::checkinLayerPixels: return "checkin_layer_pixels";
    case HostCall::checkoutOutput: return "checkout_output";
    case HostCall::acquireSuite: return "AcquireSuite";
    case HostCall::releaseSuite: return "ReleaseSuite";
    case HostCall::ansiSprintf: return "sprintf";
    case HostCall::newHandle: return "host_new_handle";
    case HostCall::lockHandle: return "host_lock_handle";
    case HostCall::unlockHandle: return "host_unlock_handle";
    case HostCall::disposeHandle: return "host_dispose_handle";
    case HostCall::getHandleSize: return "host_get_handle_size";
    case HostCall::getPixelFormat: return "PF_GetPixelFormat";
    case HostCall::updateParamUI: return "PF_UpdateParamUI";
    // No call of its own, so it gets the fallback name below.
    case HostCall::count: break;
    }
    return "?";
}

std::unique_ptr<HostWorld> makeHostWorld(int width, int height, PF_PixelFormat format, int originX,
                                         int originY)
{
    const int bytesPerPixel = format == PF_PixelFormat_ARGB128 ? 16
                              : format == PF_PixelFormat_ARGB64 ? 8
                                                                : 4;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel), 0);
    // Rows are packed: 100 pixels of ARGB64 take 800 bytes. The world points into the local vector
    // until the next line hands the buffer over.
    std::unique_ptr<HostWorld> w = hostWorldOver(pixels.data(), width, height, width * bytesPerPixel, format);
    w->pixels = std::move(pixels);  // the moved buffer keeps its address
    w->world.origin_x = originX;
    w->world.origin_y = originY;
    return w;
}

// Wraps memory that the caller owns and must keep alive as long as the world is in use.
// makeHostWorld meets this by moving the buffer into the world itself.
std::unique_ptr<HostWorld> hostWorldOver(void* data, int width, int height, int rowBytes,
                                         PF_PixelFormat format)
{
    auto w = std::make_unique<HostWorld>();
    w->format = format;
    w->world.data = data;
    w->world.width = width;
    w->world.height = height;
    w->world.rowbytes = rowBytes;
    w->world.extent_hint = {0, 0, width, height};
    w->world.pix_aspect_ratio = {1, 1};
    w->world.world_flags = PF_WorldFlag_WRITEABLE |
                           (format == PF_PixelFormat_ARGB64    ? PF_WorldFlag_DEEP
                            : format == PF_PixelFormat_ARGB128 ? PF_WorldFlag_FLOAT
                                                               : 0);
    return w;
}

Host::Host()
{
    clearParams(*this);
}

Host::~Host() = default;

// Calls that a fault made fail are included, since countCall counts before it looks at the faults.
int callCount(const Host& host, HostCall call)
{
    std::lock_guard lock(host.mutex);
    return host.calls[static_cast<std::size_t>(call)];
}

// Meant for a moment between commands, as anything the effect holds at that time is reported. An
// empty list means no recorded misuse and nothing left open. One handle can give two entries, one
// for being locked and one for having no owner.
std::vector<std::string> hostProblems(const Host& host)
{
    std::lock_guard lock(host.mutex);
    std::vector<std::string> problems = host.misuse;
    for (const auto& [record, index] : host.checkedOutParams)
        problems.push_back("parameter " + std::to_string(index) + " still checked out");
    if (host.checkedOutLayerPixels > 0)
        problems.push_back("layer pixels still checked out " +
                           std::to_string(host.checkedOutLayerPixels) + " time(s)");
    for (const auto& [name, times] : host.acquiredSuites) {
        if (times > 0) problems.push_back("suite \"" + name + "\" still held");
    }
    for (const auto& [handle, block] : host.handles) {
        if (block->locks > 0) problems.push_back("a handle is still locked");
        if (!ownsHandle(host, handle))
            problems.push_back("a handle of " + std::to_string(block->bytes.size()) +
                               " bytes is held by no parameter");
    }
    return problems;
}

SPBasicSuite* hostBasicSuite()
{
    return &gBasicSuite;
}

PF_PreRenderCallbacks* hostPreRenderCallbacks()
{
    return &gPreRenderCallbacks;
}

PF_SmartRenderCallbacks* hostSmartRenderCallbacks()
{
    return &gSmartRenderCallbacks;
}

PF_InData makeInData(Host& host)
{
    PF_InData in{};
    in.inter = {checkoutParam, checkinParam, addParam, abortCallback, progressCallback};
    in.effect_ref = &host;
    in.quality = 1;
    in.version_major = 13;
    in.version_minor = 29;
    // The number of parameters as the command starts; those added during PARAMS_SETUP show from
    // the next command on.
    in.num_params = static_cast<A_long>(host.params.size());
    in.current_time = host.currentTime;
    in.time_step = host.timeStep;
    in.local_time_step = host.timeStep;
    in.time_scale = host.timeScale;
    in.width = host.layerWidth;
    in.height = host.layerHeight;
    in.extent_hint = {0, 0, host.layerWidth, host.layerHeight};
    in.downsample_x = host.downsampleX;
    in.downsample_y = host.downsampleY;
    in.pixel_aspect_ratio = {1, 1};
    in.pica_basicP = host.offerBasicSuite ? hostBasicSuite() : nullptr;
    return in;
}

PF_Err sendCommand(Host& host, const EffectModule& module, PF_Cmd cmd, PF_OutData& out,
                   void* extra, PF_LayerDef* output)
{
    std::vector<PF_ParamDef*> params;
    // The effect gets pointers to the host's own definitions, so what it writes there changes the
    // stored parameters directly.
    for (ParamSlot& slot : host.params) params.push_back(&slot.def);
    return sendCommandWithParams(host, module, cmd, out, params.data(), extra, output);
}

PF_Err sendCommandWithParams(Host& host, const EffectModule& module, PF_Cmd cmd, PF_OutData& out,
                             PF_ParamDef* params[], void* extra, PF_LayerDef* output)
{
    // The input record lives on this stack frame, so the effect must not keep its address beyond
    // the command.
    PF_InData in = makeInData(host);
    HostCallScope scope(host);
    return module.main(cmd, &in, &out, params, output, extra);
}

PF_Err setUpEffect(Host& host, const EffectModule& module)
{
    {
        std::lock_guard lock(host.mutex);
        // The lock ends before the commands are sent, because add_param takes the same mutex
        // during PARAMS_SETUP.
        clearParams(host);
    }
    host.setupOut = PF_OutData{};
    if (PF_Err err = sendCommand(host, module, PF_Cmd_GLOBAL_SETUP, host.setupOut)) return err;
    // Both commands fill the same output record, so what global set-up wrote is still there for
    // this one and for later readers of setupOut.
    if (PF_Err err = sendCommand(host, module, PF_Cmd_PARAMS_SETUP, host.setupOut)) return err;
    // The effect's count has to include the input layer: an effect that adds 5 parameters reports
    // 6. A mismatch is noted as misuse and set-up still succeeds.
    if (host.setupOut.num_params != static_cast<A_long>(host.params.size()))
        recordMisuse(host, "PARAMS_SETUP: num_params " + std::to_string(host.setupOut.num_params) +
                               " but " + std::to_string(host.params.size()) + " parameters");
    return PF_Err_NONE;
}

// The host's own way to make a handle: it needs no command in progress, is not counted and meets
// no faults.
PF_Handle hostNewHandle(Host& host, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(host.mutex);
    PF_Handle handle = newHandleLocked(host, 0);
    HandleBlock* block = findHandle(host, handle);
    block->bytes = bytes;
    block->data = block->bytes.data();
    return handle;
}

// Unlike the suite's dispose, this checks neither locks nor ownership, and an unknown handle is
// ignored.
void hostDisposeHandle(Host& host, PF_Handle handle)
{
    std::lock_guard lock(host.mutex);
    host.handles.erase(handle);
}

// Returns a copy, so it stays usable after the handle changes or goes. An unknown handle and one
// of size 0 both give an empty vector.
std::vector<std::uint8_t> handleBytes(const Host& host, PF_Handle handle)
{
    std::lock_guard lock(host.mutex);
    auto it = host.handles.find(handle);
    return it == host.handles.end() ? std::vector<std::uint8_t>() : it->second->bytes;
}
