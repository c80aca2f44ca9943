#pragma once

// The project's own host: the host's side of every structure, callback and
// suite the effect uses, for the `virel` command and the host-level tests.
//
// A Host holds one effect instance's parameters (as the effect declared them,
// with their current values), the host memory handles, the layer and output
// worlds of a frame, call counters and fault switches. The effect reaches
// it through `in_data` (effect_ref is the Host) and through suites; suite
// functions carry no context, so sendCommand() ties them to the Host for the
// duration of the call on the calling thread, as a host does for the effect
// call in progress. All callbacks may run on several threads at once.
//
//   Host host;
//   EffectModule module = loadEffectModule(path, &error);
//   setUpEffect(host, module);             // GLOBAL_SETUP, then PARAMS_SETUP
//   host.faults.push_back(failCall(HostCall::addParam, 3, PF_Err_OUT_OF_MEMORY));
//
// Fault switches make any callback or suite call fail: a Fault fails the
// nth matching call after it was added (or every one), with its error or by
// throwing std::bad_alloc into the effect. hostProblems() lists what the
// effect left behind (check-outs, locks, suites, handles nobody owns) and
// every misuse the host noticed.

#include "host/sdk/effect_api.h"
#include "host/sdk/effect_suites.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Every callback and suite function the host counts and can make fail.
enum class HostCall {
    addParam,
    checkoutParam,
    checkinParam,
    checkoutLayer,         // pre-render
    checkoutLayerPixels,   // smart render
    checkinLayerPixels,
    checkoutOutput,
    acquireSuite,
    releaseSuite,
    ansiSprintf,
    newHandle,
    lockHandle,
    unlockHandle,
    disposeHandle,
    getHandleSize,
    getPixelFormat,
    updateParamUI,
    count,
};

// hostCallName()
//
// Returns the callback's name as the host API spells it ("add_param",
// "AcquireSuite", "host_new_handle", ...).
const char* hostCallName(HostCall call);

// Fault
//
// Makes the `nth` call of `call` counted from when the fault is added fail
// (`nth` 0: every call). A failing call returns `error` and writes nothing;
// host_new_handle and host_lock_handle return null instead,
// host_get_handle_size returns 0, sprintf writes nothing; unlock and dispose
// cannot report failure and go ahead. With `throwBadAlloc` the call throws
// std::bad_alloc into the effect instead. For acquireSuite, `suite` limits the fault to the
// suite of that name (empty: any suite).
struct Fault {
    HostCall call;
    int nth = 1;
    PF_Err error = PF_Err_INTERNAL_STRUCT_DAMAGED;
    bool throwBadAlloc = false;
    std::string suite;
    int seen = 0;  // matching calls since the fault was added
};

// failCall(), refuseSuite(), throwFromCall()
//
// Faults: the `nth` call of `call` returns `error`; AcquireSuite of the
// suite `name` fails (`nth` 0: every time); the `nth` call of `call`
// throws std::bad_alloc.
inline Fault failCall(HostCall call, int nth = 1, PF_Err error = PF_Err_INTERNAL_STRUCT_DAMAGED)
{
    return Fault{call, nth, error, false, {}, 0};
}

inline Fault refuseSuite(const char* name, int nth = 0)
{
    Fault fault = failCall(HostCall::acquireSuite, nth, A_Err_MISSING_SUITE);
    fault.suite = name;
    return fault;
}

inline Fault throwFromCall(HostCall call, int nth = 1)
{
    Fault fault = failCall(call, nth);
    fault.throwBadAlloc = true;
    return fault;
}

// A block of host memory; PF_Handle points at `data`.
struct HandleBlock {
    void* data = nullptr;
    std::vector<std::uint8_t> bytes;
    int locks = 0;
};

// ParamSlot
//
// One parameter as the host holds it: `def` as declared, its value block
// holding the current value, its strings pointing into `text`. `diskId` is
// -1 for the input layer; `group` is the enclosing group's name ("" for
// none, and for group starts and ends themselves).
struct ParamSlot {
    PF_ParamDef def{};
    int diskId = -1;
    std::string text;  // popup items, button caption or checkbox text
    std::string group;
};

// A world the host hands out: `world` describes `pixels`, or memory the
// caller owns when `pixels` is empty (see hostWorldOver()).
struct HostWorld {
    PF_EffectWorld world{};
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    std::vector<std::uint8_t> pixels;
};

// makeHostWorld()
//
// Returns a zero-filled world of `width` x `height` pixels in `format`,
// rows without padding, its top-left pixel at layer position
// (`originX`, `originY`).
std::unique_ptr<HostWorld> makeHostWorld(int width, int height, PF_PixelFormat format,
                                         int originX = 0, int originY = 0);

// hostWorldOver()
//
// Returns a world of `width` x `height` pixels in `format` that describes
// `data`, rows `rowBytes` apart, top-left pixel at layer position (0, 0).
// The world does not own `data`, which must outlive it; the pixels are left
// as they are.
std::unique_ptr<HostWorld> hostWorldOver(void* data, int width, int height, int rowBytes,
                                         PF_PixelFormat format);

// The name the host gives the input layer parameter (index 0).
inline constexpr const char* kInputLayerName = "Input Layer";

struct Host {
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Layer and time as in_data reports them.
    int layerWidth = 1920;
    int layerHeight = 1080;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    A_long currentTime = 0;
    A_long timeStep = 33'333;
    A_u_long timeScale = 1'000'000;

    // False: in_data->pica_basicP is null, as from a host without suites.
    bool offerBasicSuite = true;

    // Parameters: index 0 is the input layer, the rest as the effect added
    // them. A deque keeps every slot (and its strings) in place.
    std::deque<ParamSlot> params;
    // What the last GLOBAL_SETUP and PARAMS_SETUP answered.
    PF_OutData setupOut{};

    // Worlds for pre-render and smart render; null: the host has none.
    std::unique_ptr<HostWorld> layer;
    std::unique_ptr<HostWorld> output;

    std::vector<Fault> faults;

    // Guards everything below and the fault counters; callbacks take it.
    mutable std::mutex mutex;
    std::array<int, static_cast<std::size_t>(HostCall::count)> calls{};
    std::map<PF_Handle, std::unique_ptr<HandleBlock>> handles;
    std::map<const PF_ParamDef*, int> checkedOutParams;  // by the caller's PF_ParamDef
    int checkedOutLayerPixels = 0;
    std::map<std::string, int> acquiredSuites;            // name -> times held
    std::vector<std::string> misuse;                      // what the effect did wrong
};

// callCount()
//
// Returns how often `call` was made on `host` so far.
int callCount(const Host& host, HostCall call);

// hostProblems()
//
// Returns one line per thing left behind or misused: parameters or layer
// pixels still checked out, suites still held, handles still locked,
// handles that no parameter owns, and every misuse recorded. Empty when all
// is well.
std::vector<std::string> hostProblems(const Host& host);

// makeInData()
//
// Returns the in_data the host passes with every command: its callbacks,
// effect_ref = &host, the basic suite (unless switched off), layer size,
// downsampling and time.
PF_InData makeInData(Host& host);

// hostBasicSuite()
//
// Returns the host's basic suite, the same for every Host.
SPBasicSuite* hostBasicSuite();

// hostPreRenderCallbacks(), hostSmartRenderCallbacks()
//
// Return the host's pre-render callbacks (checkout_layer: the layer is
// 0,0 to the downsampled layer size) and smart-render callbacks (the
// host's `layer` and `output` worlds) for PF_PreRenderExtra and
// PF_SmartRenderExtra.
PF_PreRenderCallbacks* hostPreRenderCallbacks();
PF_SmartRenderCallbacks* hostSmartRenderCallbacks();

// HostCallScope
//
// Ties the suites to `host` on this thread for its lifetime, as sendCommand()
// does for the effect call; for code that calls the effect's own functions
// directly.
class HostCallScope {
public:
    explicit HostCallScope(Host& host);
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    Host* previous_;
};

// The host's side of the module (see module_loader.h).
struct EffectModule;

// sendCommand()
//
// Calls the effect's entry point with `cmd`, a fresh in_data, `out` (kept as
// the caller filled it), the host's parameter array, `output` and `extra`,
// with the suites tied to `host` on this thread for the call. Returns the
// effect's result.
PF_Err sendCommand(Host& host, const EffectModule& module, PF_Cmd cmd, PF_OutData& out,
                   void* extra = nullptr, PF_LayerDef* output = nullptr);

// sendCommandWithParams()
//
// sendCommand() with `params`, one record per parameter in the host's
// order, in place of the host's own records: for commands a host sends on
// copies of the parameters, as it sends PF_Cmd_USER_CHANGED_PARAM, taking
// over afterwards only what the effect marked changed.
PF_Err sendCommandWithParams(Host& host, const EffectModule& module, PF_Cmd cmd, PF_OutData& out,
                             PF_ParamDef* params[], void* extra = nullptr,
                             PF_LayerDef* output = nullptr);

// setUpEffect()
//
// Sends GLOBAL_SETUP and then PARAMS_SETUP as a host does when the effect is
// applied: the parameter list starts over with the input layer, and the
// answers are kept in host.setupOut. Returns the first error; a declaration
// whose num_params differs from the parameters added is recorded as misuse.
PF_Err setUpEffect(Host& host, const EffectModule& module);

// hostNewHandle()
//
// Makes a host handle of `bytes` for the host's own use (a value the host
// stores in a parameter); the caller hands it to a parameter or disposes it
// with hostDisposeHandle().
PF_Handle hostNewHandle(Host& host, const std::vector<std::uint8_t>& bytes);
void hostDisposeHandle(Host& host, PF_Handle handle);

// handleBytes()
//
// Returns a copy of the bytes of `handle`, empty for null or an unknown
// handle.
std::vector<std::uint8_t> handleBytes(const Host& host, PF_Handle handle);
