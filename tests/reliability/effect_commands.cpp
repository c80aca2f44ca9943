/*
 * Drives the effect as a host would, one command at a time, and supplies the commands that
 * reliability tests repeat while making things fail. EffectSession sends a command to the loaded
 * module or to the linked effect with a scripted Illustrator. It puts wrappers in front of the
 * host's callbacks and suites, so that tests can tell the effect's own work from the host's. A
 * command is used in a fixed order: prepare sets up the session, send makes the call, and finish()
 * releases what the session lent out and reports problems.
 */
#include "tests/reliability/effect_commands.h"

#include "artwork/artwork.h"
#include "artwork/blob.h"
#include "host/effect_main.h"
#include "host/param_table.h"
#include "host/user_changed_param.h"
#include "tests/host/loaded_effect.h"
#include "tests/import/fake_illustrator_bridge.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {

// ----- marking host calls ------------------------------------------------------

thread_local int tHostDepth = 0;
// Both depths are per thread. During a host callback both are above zero, so code that wants the
// effect's own work must ask for an effect call that is not in a host call.
thread_local int tEffectDepth = 0;

// Marks the current thread as inside the host for the length of a scope. It counts rather than
// sets a flag, so a host call nested in another does not end the outer one's mark. A copy would
// lower the depth once more than it was raised, hence the deleted copy operations.
struct InHost {
    InHost() { ++tHostDepth; }
    ~InHost() { --tHostDepth; }
    InHost(const InHost&) = delete;
    InHost& operator=(const InHost&) = delete;
};

// The runtime's own callbacks and suites, which the wrappers forward to.
const PF_InteractCallbacks& runtimeInter()
{
    // The table of callbacks is copied out before the probe host is destroyed. The wrappers raise
    // the host depth before they come here, so memory used to build the probe counts as the
    // host's.
    static const PF_InteractCallbacks inter = [] {
        Host probe;
        return makeInData(probe).inter;
    }();
    return inter;
}

// Set on every acquisition (the same tables each time), from any thread.
std::atomic<const PF_HandleSuite2*> gRuntimeHandles{nullptr};
// The pointer is stored before the wrapped table is handed out, so a wrapper reached through that
// table finds it set.
std::atomic<const PF_WorldSuite2*> gRuntimeWorld{nullptr};
std::atomic<const PF_ParamUtilsSuite3*> gRuntimeParamUtils{nullptr};

// This wrapper and those below mark the thread and pass arguments and result through unchanged, so
// an error produced by the host reaches the effect as it is.
PF_Err wrappedCheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step,
                            A_u_long scale, PF_ParamDef* param)
{
    InHost in;
    return runtimeInter().checkout_param(ref, index, time, step, scale, param);
}

PF_Err wrappedCheckinParam(PF_ProgPtr ref, PF_ParamDef* param)
{
    InHost in;
    return runtimeInter().checkin_param(ref, param);
}

PF_Err wrappedAddParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def)
{
    InHost in;
    return runtimeInter().add_param(ref, index, def);
}

// The pre-render and smart-render callbacks are looked up on each call instead of being stored on
// acquisition like the suite tables.
PF_Err wrappedCheckoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id,
                            const PF_RenderRequest* request, A_long time, A_long step,
                            A_u_long scale, PF_CheckoutResult* result)
{
    InHost in;
    return hostPreRenderCallbacks()->checkout_layer(ref, index, id, request, time, step, scale,
                                                    result);
}

PF_Err wrappedGuidMixIn(PF_ProgPtr ref, A_u_long size, const void* buffer)
{
    InHost in;
    return hostPreRenderCallbacks()->GuidMixInPtr(ref, size, buffer);
}

PF_Err wrappedCheckoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels)
{
    InHost in;
    return hostSmartRenderCallbacks()->checkout_layer_pixels(ref, id, pixels);
}

PF_Err wrappedCheckinLayerPixels(PF_ProgPtr ref, A_long id)
{
    InHost in;
    return hostSmartRenderCallbacks()->checkin_layer_pixels(ref, id);
}

PF_Err wrappedCheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output)
{
    InHost in;
    return hostSmartRenderCallbacks()->checkout_output(ref, output);
}

// Memory behind a handle is made under the host mark, so the allocation test neither fails it nor
// counts it among the effect's blocks.
PF_Handle wrappedNewHandle(A_u_long size)
{
    InHost in;
    return gRuntimeHandles.load()->host_new_handle(size);
}

void* wrappedLockHandle(PF_Handle handle)
{
    InHost in;
    return gRuntimeHandles.load()->host_lock_handle(handle);
}

void wrappedUnlockHandle(PF_Handle handle)
{
    InHost in;
    gRuntimeHandles.load()->host_unlock_handle(handle);
}

void wrappedDisposeHandle(PF_Handle handle)
{
    InHost in;
    gRuntimeHandles.load()->host_dispose_handle(handle);
}

A_u_long wrappedGetHandleSize(PF_Handle handle)
{
    InHost in;
    return gRuntimeHandles.load()->host_get_handle_size(handle);
}

// The host gets the caller's own handle pointer, so any change it makes to the handle is seen by
// the effect directly.
PF_Err wrappedResizeHandle(A_u_long size, PF_Handle* handle)
{
    InHost in;
    return gRuntimeHandles.load()->host_resize_handle(size, handle);
}

PF_Err wrappedGetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    InHost in;
    return gRuntimeWorld.load()->PF_GetPixelFormat(world, format);
}

PF_Err wrappedUpdateParamUI(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def)
{
    InHost in;
    return gRuntimeParamUtils.load()->PF_UpdateParamUI(ref, index, def);
}

// The entries are matched by position, so their order must follow the members of the suite
// structure. Two functions with the same signature, such as unlock and dispose, could be swapped
// without a compile error.
const PF_HandleSuite2 kWrappedHandles = {wrappedNewHandle,     wrappedLockHandle,
                                         wrappedUnlockHandle,  wrappedDisposeHandle,
                                         wrappedGetHandleSize, wrappedResizeHandle};
const PF_WorldSuite2 kWrappedWorld = {wrappedGetPixelFormat};
const PF_ParamUtilsSuite3 kWrappedParamUtils = {wrappedUpdateParamUI};

// The ANSI suite goes through unwrapped: its sprintf takes a variable
// argument list that cannot be forwarded, and it allocates nothing.
SPErr wrappedAcquireSuite(const char* name, A_long version, const void** suite)
{
    InHost in;
    const SPErr err = hostBasicSuite()->AcquireSuite(name, version, suite);
    // A failed or empty acquisition is returned untouched, so the effect sees the host's refusal
    // and the stored pointers keep their earlier values.
    if (err != A_Err_NONE || !*suite) return err;
    // Compared by content, because the loaded module may hold the same name at another address.
    if (std::strcmp(name, kPFHandleSuite) == 0) {
        gRuntimeHandles = static_cast<const PF_HandleSuite2*>(*suite);
        *suite = &kWrappedHandles;
    } else if (std::strcmp(name, kPFWorldSuite) == 0) {
        gRuntimeWorld = static_cast<const PF_WorldSuite2*>(*suite);
        *suite = &kWrappedWorld;
    } else if (std::strcmp(name, kPFParamUtilsSuite) == 0) {
        gRuntimeParamUtils = static_cast<const PF_ParamUtilsSuite3*>(*suite);
        *suite = &kWrappedParamUtils;
    }
    // A suite with none of these names keeps the host's own table.
    return err;
}

SPErr wrappedReleaseSuite(const char* name, A_long version)
{
    InHost in;
    // Release goes by name and version, so the wrapped table does not have to be translated back.
    return hostBasicSuite()->ReleaseSuite(name, version);
}

SPBasicSuite& wrappedBasicSuite()
{
    // A copy of the host's suite with two entries replaced; the other entries still lead to the
    // host directly. It is static because commands receive a pointer to it.
    static SPBasicSuite suite = [] {
        SPBasicSuite s = *hostBasicSuite();
        s.AcquireSuite = wrappedAcquireSuite;
        s.ReleaseSuite = wrappedReleaseSuite;
        return s;
    }();
    return suite;
}

// These tables hold function pointers and no session state, so sessions can share them. They are
// not const because the callers take non-const pointers.
PF_SmartRenderCallbacks gWrappedSmart = {wrappedCheckoutLayerPixels, wrappedCheckinLayerPixels,
                                         wrappedCheckoutOutput};
PF_PreRenderCallbacks gWrappedPreRender = {wrappedCheckoutLayer, wrappedGuidMixIn};

// ----- the entry points ----------------------------------------------------------

// The Illustrator that the linked effect's import talks to.
FakeIllustrator& scriptedIllustrator()
{
    // One object for the whole process, since the static bridge in scriptedEntry keeps a reference
    // to it. Commands change its fields between runs instead of making another.
    static FakeIllustrator fake;
    return fake;
}

// Stands in for the module's entry point with the same signature. A parameter change goes to the
// handler with the scripted bridge; other commands go to the linked effect as usual.
PF_Err scriptedEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output, void* extra)
{
    if (cmd != PF_Cmd_USER_CHANGED_PARAM) {
        return effectMain(cmd, in_data, out_data, params, output, extra);
    }
    // The same catch-all as the entry point's.
    try {
        // Built by the first parameter change and then reused, so later runs do not pay for its
        // allocations. If building it throws, the static stays unset and the next call tries
        // again. The fake is finished before the bridge, so at exit it is destroyed after it.
        static const IllustratorBridge bridge = fakeIllustratorBridge(scriptedIllustrator());
        return userChangedParam(in_data, out_data, params,
                                static_cast<const PF_UserChangedParamExtra*>(extra), bridge);
    } catch (PF_Err err) {
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// A folder of this process's own under the temporary folder, removed with
// everything in it when the process ends.
struct ScratchFolder {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    ScratchFolder()
        : path((std::filesystem::temp_directory_path() /
                ("virel_reliability_" + std::to_string(::getpid())))
                   .string())
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder()
    {
        // The overload with an error code reports failure without throwing, because an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::string scratchFolder()
{
    // Created by the first call and removed when static objects are destroyed, so the path holds
    // for the length of the tests.
    static const ScratchFolder folder;
    return folder.path;
}

// Rows of dots as the export script writes them, shifted by `variant`.
std::string rowsOfDots(int variant)
{
    std::string text;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 24; ++i) {
            // With variant 1, row 2 and i 3 the line starts "31,80,4,4". The shift makes the two
            // variants import as different artworks. There is no header line; the rows alone are
            // enough.
            text += std::to_string(i * 10 + variant) + "," + std::to_string(row * 40) +
                    ",4,4,255,255,255,100,BlendModes.NORMAL,-1,0\n";
        }
    }
    return text;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void applyOrThrow(EffectSession& s)
{
    // A prepare step has no result to return, so a failed setup leaves it as an exception instead
    // of letting the command run on a half-built session.
    if (s.apply() != PF_Err_NONE) throw std::runtime_error("the effect could not be applied");
}

// ----- the commands ------------------------------------------------------------

EffectCommand renderCommand(const char* name, PF_PixelFormat format)
{
    EffectCommand c;
    c.name = name;
    c.entry = EffectEntry::module;
    c.prepare = [format](EffectSession& s) {
        // Has to come first: apply() rebuilds the parameters and would discard the values set
        // below.
        applyOrThrow(s);
        s.setImportedData(testArtworkBlob(s.variant));
        s.param(param::compositeOnOriginal).u.bd.value = 1;
        s.param(param::glowAmount).u.fs_d.value = 60.0;
        s.param(param::lightOn).u.bd.value = 1;
        s.host.currentTime = 1'250'000;
        // Layer and output share the format under test, which is the one difference between the
        // three render commands.
        s.host.layer = makeHostWorld(s.host.layerWidth, s.host.layerHeight, format);
        // One byte pattern serves the three depths: a channel reads as 64 at 8 bits, 16448 at 16
        // bits and about 3.0 as a float, which is above the usual 0 to 1 range.
        std::fill(s.host.layer->pixels.begin(), s.host.layer->pixels.end(), std::uint8_t{0x40});
        s.host.output = makeHostWorld(s.host.layerWidth, s.host.layerHeight, format);
    };
    c.send = [](EffectSession& s) {
        PF_SmartRenderInput input{};
        input.output_request.rect = {0, 0, s.host.layerWidth, s.host.layerHeight};
        // The structures live on this stack frame, which is enough because the effect uses them
        // before send() returns.
        PF_SmartRenderExtra extra{&input, s.smartCallbacks()};
        return s.send(PF_Cmd_SMART_RENDER, &extra);
    };
    // An Imported Data value that cannot be read shows the built-in artwork;
    // a parameter the host will not take back is the host's to report.
    c.mayAbsorb = {HostCall::getHandleSize, HostCall::lockHandle, HostCall::checkinParam};
    return c;
}

EffectCommand arbitraryCommand(const char* name,
                               std::function<void(EffectSession&, PF_ArbParamsExtra&)> fill,
                               std::set<HostCall> mayAbsorb = {HostCall::getHandleSize})
{
    EffectCommand c;
    c.name = name;
    c.entry = EffectEntry::module;
    c.prepare = [](EffectSession& s) { applyOrThrow(s); };
    // The request is filled here and not in prepare because it points into the session. Handles
    // made by fill come before the effect depth is raised, so their memory is not taken for the
    // effect's.
    c.send = [fill](EffectSession& s) {
        PF_ArbParamsExtra extra{};
        extra.id = static_cast<A_short>(84);
        fill(s, extra);
        return s.send(PF_Cmd_ARBITRARY_CALLBACK, &extra);
    };
    // Names the host calls whose failure the command may swallow and still report success.
    c.mayAbsorb = std::move(mayAbsorb);
    return c;
}

EffectCommand changeCommand(const char* name, EffectEntry entry, int index,
                            std::function<void(EffectSession&)> state, std::set<HostCall> mayAbsorb,
                            bool changesData)
{
    EffectCommand c;
    c.name = name;
    c.entry = entry;
    c.prepare = [state](EffectSession& s) {
        applyOrThrow(s);
        // An empty function means that the command needs no state beyond a freshly applied effect.
        if (state) state(s);
    };
    c.send = [index](EffectSession& s) {
        // Cleared so that any change flag found afterwards was raised by this call.
        for (ParamSlot& slot : s.host.params) slot.def.uu.change_flags = PF_ChangeFlag_NONE;
        PF_UserChangedParamExtra extra{index};
        return s.send(PF_Cmd_USER_CHANGED_PARAM, &extra);
    };
    c.mayAbsorb = std::move(mayAbsorb);
    c.changesData = changesData;
    return c;
}

std::vector<EffectCommand> makeCommands()
{
    std::vector<EffectCommand> commands;

    EffectCommand setup;
    setup.name = "params setup";
    setup.entry = EffectEntry::module;
    // Nothing is applied beforehand, because applying the effect is the command under test. Its
    // send therefore covers global setup and parameter setup together.
    setup.prepare = [](EffectSession&) {};
    setup.send = [](EffectSession& s) { return s.apply(); };
    commands.push_back(setup);

    EffectCommand about;
    about.name = "about";
    about.entry = EffectEntry::module;
    about.prepare = [](EffectSession& s) { applyOrThrow(s); };
    about.send = [](EffectSession& s) { return s.send(PF_Cmd_ABOUT); };
    about.mayAbsorb = {HostCall::ansiSprintf};
    commands.push_back(about);

    EffectCommand preRender;
    preRender.name = "smart pre-render";
    preRender.entry = EffectEntry::module;
    preRender.prepare = [](EffectSession& s) { applyOrThrow(s); };
    preRender.send = [](EffectSession& s) {
        PF_PreRenderInput input{};
        // The request reaches 4 pixels past the layer on the left, top and right and stops at half
        // its height, so it matches neither the layer nor a part inside it.
        input.output_request.rect = {-4, -4, s.host.layerWidth + 4, s.host.layerHeight / 2};
        PF_PreRenderOutput output{};
        PF_PreRenderExtra extra{&input, &output, s.preRenderCallbacks()};
        return s.send(PF_Cmd_SMART_PRE_RENDER, &extra);
    };
    commands.push_back(preRender);

    commands.push_back(renderCommand("smart render 8 bpc", PF_PixelFormat_ARGB32));
    commands.push_back(renderCommand("smart render 16 bpc", PF_PixelFormat_ARGB64));
    commands.push_back(renderCommand("smart render 32 bpc", PF_PixelFormat_ARGB128));

    commands.push_back(
        arbitraryCommand("arbitrary new", [](EffectSession& s, PF_ArbParamsExtra& e) {
            e.which_function = PF_Arbitrary_NEW_FUNC;
            // The effect writes its new handle into the slot, and finish() disposes of it.
            e.u.new_func_params.arbPH = s.resultSlot();
        }));
    commands.push_back(
        arbitraryCommand("arbitrary dispose", [](EffectSession& s, PF_ArbParamsExtra& e) {
            e.which_function = PF_Arbitrary_DISPOSE_FUNC;
            // The effect is expected to free this handle. finish() then no longer finds it with
            // the host and skips it; if it is still there, finish() releases it.
            e.u.dispose_func_params.arbH = s.hostHandle(testArtworkBlob(0));
        }));
    commands.push_back(
        arbitraryCommand("arbitrary copy", [](EffectSession& s, PF_ArbParamsExtra& e) {
            e.which_function = PF_Arbitrary_COPY_FUNC;
            e.u.copy_func_params.src_arbH = s.hostHandle(testArtworkBlob(s.variant));
            e.u.copy_func_params.dst_arbPH = s.resultSlot();
        }));
    commands.push_back(
        arbitraryCommand("arbitrary flat size", [](EffectSession& s, PF_ArbParamsExtra& e) {
            // Static because the effect writes through the pointer after this function has
            // returned. The other static buffers in these commands are there for the same reason.
            static A_u_long size;
            e.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
            e.u.flat_size_func_params.arbH = s.hostHandle(testArtworkBlob(0));
            e.u.flat_size_func_params.flat_data_sizePLu = &size;
        }));
    commands.push_back(
        arbitraryCommand("arbitrary flatten", [](EffectSession& s, PF_ArbParamsExtra& e) {
            static std::vector<std::uint8_t> flat;
            const std::vector<std::uint8_t> blob = testArtworkBlob(0);
            // The buffer has exactly the size of the blob, so a longer result would not fit.
            flat.assign(blob.size(), 0);
            e.which_function = PF_Arbitrary_FLATTEN_FUNC;
            e.u.flatten_func_params.arbH = s.hostHandle(blob);
            e.u.flatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
            e.u.flatten_func_params.flat_dataPV = flat.data();
        }));
    commands.push_back(
        arbitraryCommand("arbitrary unflatten", [](EffectSession& s, PF_ArbParamsExtra& e) {
            static std::vector<std::uint8_t> flat;
            // The pointer handed over below stays valid until the next assignment, which happens
            // when the command is sent again.
            flat = testArtworkBlob(1);
            e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
            e.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
            e.u.unflatten_func_params.flat_dataPV = flat.data();
            e.u.unflatten_func_params.arbPH = s.resultSlot();
        }));
    commands.push_back(
        arbitraryCommand("arbitrary interpolate", [](EffectSession& s, PF_ArbParamsExtra& e) {
            e.which_function = PF_Arbitrary_INTERP_FUNC;
            // The two ends are different artworks and the position lies halfway between them.
            e.u.interp_func_params.left_arbH = s.hostHandle(testArtworkBlob(0));
            e.u.interp_func_params.right_arbH = s.hostHandle(testArtworkBlob(1));
            e.u.interp_func_params.tF = 0.5;
            e.u.interp_func_params.interpPH = s.resultSlot();
        }));
    // Bytes that cannot be read are reported as not equal, with success.
    commands.push_back(arbitraryCommand("arbitrary compare",
                                        [](EffectSession& s, PF_ArbParamsExtra& e) {
                                            static PF_ArbCompareResult result;
                                            e.which_function = PF_Arbitrary_COMPARE_FUNC;
                                            // Two separate handles with equal bytes, so comparing
                                            // the handles themselves would not show that the
                                            // contents match.
                                            e.u.compare_func_params.a_arbH =
                                                s.hostHandle(testArtworkBlob(0));
                                            e.u.compare_func_params.b_arbH =
                                                s.hostHandle(testArtworkBlob(0));
                                            e.u.compare_func_params.compareP = &result;
                                        },
                                        {HostCall::getHandleSize, HostCall::lockHandle}));
    commands.push_back(
        arbitraryCommand("arbitrary print size", [](EffectSession& s, PF_ArbParamsExtra& e) {
            static A_u_long size;
            e.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
            e.u.print_size_func_params.arbH = s.hostHandle(testArtworkBlob(0));
            e.u.print_size_func_params.print_sizePLu = &size;
        }));
    commands.push_back(
        arbitraryCommand("arbitrary print", [](EffectSession& s, PF_ArbParamsExtra& e) {
            static char text[64];
            e.which_function = PF_Arbitrary_PRINT_FUNC;
            e.u.print_func_params.arbH = s.hostHandle(testArtworkBlob(0));
            // The size is that of the array, so the effect is told the true room in the buffer.
            e.u.print_func_params.print_sizeLu = sizeof text;
            e.u.print_func_params.print_bufferPC = text;
        }));
    commands.push_back(
        arbitraryCommand("arbitrary scan", [](EffectSession& s, PF_ArbParamsExtra& e) {
            static const char text[] = "Virel imported artwork";
            e.which_function = PF_Arbitrary_SCAN_FUNC;
            e.u.scan_func_params.bufPC = text;
            // Leaves out the terminating zero, so the count covers the text alone.
            e.u.scan_func_params.bytes_to_scanLu = sizeof text - 1;
            e.u.scan_func_params.arbPH = s.resultSlot();
        }));

    commands.push_back(changeCommand(
        "theme", EffectEntry::module, param::theme,
        [](EffectSession& s) { s.param(param::theme).u.pd.value = 3 + s.variant; }, {}, false));
    commands.push_back(changeCommand(
        "load stored art", EffectEntry::module, param::loadStoredArt,
        [](EffectSession& s) {
            // The call that gives the path also points XDG_DATA_HOME at the scratch folder, so the
            // effect looks for its stored file there and not in the user's own data. It runs in
            // prepare, before the command is sent.
            writeFile(useScratchAppData(), testArtworkBlob(s.variant));
            s.param(param::loadStoredArt).u.sd.value = 1;
        },
        {}, true));
    // This goes through the module's real bridge, which finds no running Illustrator here, so the
    // command takes the message path without a script run.
    commands.push_back(changeCommand("import selection, Illustrator not running",
                                     EffectEntry::module, param::illustrator, nullptr,
                                     {HostCall::ansiSprintf}, true));
    commands.push_back(changeCommand(
        "import selection", EffectEntry::linkedScripted, param::illustrator,
        [](EffectSession& s) {
            // The fake outlives the session, so the fields are set again for each run. Folder and
            // text must be in place before the command, since the bridge reads them during the
            // run.
            FakeIllustrator& fake = scriptedIllustrator();
            fake.folder = scratchFolder() + "/";
            fake.exportText = rowsOfDots(s.variant);
        },
        {HostCall::ansiSprintf}, true));

    EffectCommand panel;
    panel.name = "panel update";
    panel.entry = EffectEntry::module;
    panel.prepare = [](EffectSession& s) {
        applyOrThrow(s);
        // This artwork includes a halo dot, so the panel has one to find when the data can be
        // read.
        s.setImportedData(testArtworkBlob(s.variant));
        s.param(param::mode).u.pd.value = 1;
        s.param(param::glowAmount).u.fs_d.value = 10.0;
    };
    panel.send = [](EffectSession& s) { return s.send(PF_Cmd_UPDATE_PARAMS_UI); };
    // Imported data that cannot be read counts as having no halo dots.
    panel.mayAbsorb = {HostCall::getHandleSize, HostCall::lockHandle};
    commands.push_back(panel);
    return commands;
}

}  // namespace

bool inHostCall()
{
    return tHostDepth > 0;
}

bool inEffectCall()
{
    // Stays true while the effect is inside a host callback, so it does not by itself mean that
    // the effect's code is running.
    return tEffectDepth > 0;
}

EffectSession::EffectSession(EffectEntry which, int layerWidth, int layerHeight)
{
    host.layerWidth = layerWidth;
    host.layerHeight = layerHeight;
    // The module's entry point comes from the loaded binary. The other choice is the linked copy,
    // the one whose Illustrator can be scripted.
    if (which == EffectEntry::module) {
        main = loadedEffect().main;
    } else {
        main = &scriptedEntry;
    }
}

EffectSession::~EffectSession() = default;

PF_Err EffectSession::send(PF_Cmd cmd, void* extra)
{
    if (!started) {
        started = true;
        // The first command after construction or apply() notes which Imported Data handle the
        // host holds. finish() later uses it to see whether the effect put another in its place.
        std::lock_guard lock(host.mutex);  // other threads may repoint it
        if (host.params.size() > param::importedData)
            importedAtStart = param(param::importedData).u.arb_d.value;
    }
    PF_InData in = makeInData(host);
    in.inter.checkout_param = wrappedCheckoutParam;
    in.inter.checkin_param = wrappedCheckinParam;
    in.inter.add_param = wrappedAddParam;
    // A host that offers no basic suite is passed on as such, so the effect still meets the
    // missing suite.
    if (in.pica_basicP) in.pica_basicP = &wrappedBasicSuite();
    std::vector<PF_ParamDef*> params;
    // Pointers to the host's own definitions, so what the effect changes lands in the host. They
    // are collected for each command because apply() clears and refills the list.
    for (ParamSlot& slot : host.params) params.push_back(&slot.def);
    // Reset for each command, so flags, message and parameter count read afterwards belong to the
    // last one sent.
    out = PF_OutData{};
    HostCallScope scope(host);
    // Raised after the preparations above and lowered right after the call, so the session's own
    // allocations are not counted as the effect's.
    ++tEffectDepth;
    const PF_Err result = main(cmd, &in, &out, params.data(), nullptr, extra);
    --tEffectDepth;
    return result;
}

PF_Err EffectSession::apply()
{
    // As setUpEffect() does, through the wrapped callbacks.
    Host fresh;
    {
        // The lock covers the rebuilding and is given up before the commands are sent.
        std::lock_guard lock(host.mutex);
        for (ParamSlot& slot : host.params) {
            // Arbitrary data is the parameter type that holds handles here. Default and value are
            // both dropped from the host's table, so an earlier setup is not reported as a leak.
            if (slot.def.param_type != PF_Param_ARBITRARY_DATA) continue;
            host.handles.erase(slot.def.u.arb_d.dephault);
            host.handles.erase(slot.def.u.arb_d.value);
        }
        host.params.clear();
        // Slot 0 is the layer, which the host supplies itself; the effect adds its parameters
        // after it.
        host.params.push_back(fresh.params.front());
    }
    // The first error ends the setup and is returned, so parameter setup never runs after a failed
    // global setup.
    if (PF_Err err = send(PF_Cmd_GLOBAL_SETUP)) return err;
    if (PF_Err err = send(PF_Cmd_PARAMS_SETUP)) return err;
    // The count includes the layer in slot 0: an effect that adds five parameters must report 6. A
    // mismatch is recorded as misuse, and apply() still succeeds.
    if (out.num_params != static_cast<A_long>(host.params.size())) {
        std::lock_guard lock(host.mutex);
        host.misuse.push_back("PARAMS_SETUP: num_params does not match the parameters added");
    }
    // The setup commands set this flag too. Clearing it makes the next command note the Imported
    // Data again, after prepare may have replaced it through setImportedData().
    started = false;
    return PF_Err_NONE;
}

PF_ParamDef& EffectSession::param(int index)
{
    // An index outside the list throws std::out_of_range instead of reading past the end.
    return host.params.at(static_cast<std::size_t>(index)).def;
}

void EffectSession::setImportedData(const std::vector<std::uint8_t>& bytes)
{
    PF_ParamDef& def = param(param::importedData);
    // Call this after apply() and before the command: once a command has noted the old handle,
    // disposing of it here would leave importedAtStart naming a handle that is gone.
    hostDisposeHandle(host, def.u.arb_d.value);
    def.u.arb_d.value = hostNewHandle(host, bytes);
}

std::vector<std::uint8_t> EffectSession::importedData() const
{
    // Before parameter setup there is no such slot, and the answer is empty.
    if (host.params.size() <= param::importedData) return {};
    return handleBytes(host, host.params[param::importedData].def.u.arb_d.value);
}

PF_Handle EffectSession::hostHandle(const std::vector<std::uint8_t>& bytes)
{
    PF_Handle handle = hostNewHandle(host, bytes);
    // The bytes are kept beside the handle so that finish() can check that the effect did not
    // alter its input.
    sources.emplace_back(handle, bytes);
    return handle;
}

PF_Handle* EffectSession::resultSlot()
{
    // Starts as null, which is how finish() recognises a slot the effect never filled.
    slots.push_back(nullptr);
    return &slots.back();
}

PF_SmartRenderCallbacks* EffectSession::smartCallbacks()
{
    return &gWrappedSmart;
}

PF_PreRenderCallbacks* EffectSession::preRenderCallbacks()
{
    return &gWrappedPreRender;
}

// Settles the session in a required order: results the effect returned, then source handles, then
// Imported Data it replaced. The host is asked for its problems last, because handles the session
// had not yet released would look like leaks.
std::vector<std::string> EffectSession::finish()
{
    std::vector<std::string> problems;
    for (PF_Handle& slot : slots) {
        if (!slot) continue;
        // A handle unknown to the host is reported and not disposed of, as there is nothing of the
        // host's to free.
        if (host.handles.count(slot) == 0) {
            problems.push_back("a result slot holds a handle the host never made");
        } else {
            hostDisposeHandle(host, slot);
        }
        // Cleared so that another call does not dispose of the same handle again.
        slot = nullptr;
    }
    for (const auto& [handle, bytes] : sources) {
        if (host.handles.count(handle) == 0) continue;  // disposed by the effect
        if (handleBytes(host, handle) != bytes) problems.push_back("a source handle was changed");
        // Disposed of even when the bytes differ, so a changed source gives one problem and not a
        // leak as well.
        hostDisposeHandle(host, handle);
    }
    sources.clear();
    if (host.params.size() > param::importedData) {
        const PF_Handle now = param(param::importedData).u.arb_d.value;
        // When the effect has put in a new handle, the session releases the old one in the host's
        // place. With the same handle still in the parameter there is nothing to release.
        if (importedAtStart && now != importedAtStart) hostDisposeHandle(host, importedAtStart);
    }
    importedAtStart = nullptr;
    std::vector<std::string> left = hostProblems(host);
    problems.insert(problems.end(), left.begin(), left.end());
    return problems;
}

const std::vector<EffectCommand>& effectCommands()
{
    // Built once and kept, so the returned reference stays valid.
    static const std::vector<EffectCommand> commands = makeCommands();
    return commands;
}

// Builds a small artwork of two lines with 30 dots each and one halo dot, 61 dots in all. The
// variant moves the lines and changes the dots' green, so variants 0 and 1 encode to different
// bytes.
std::vector<std::uint8_t> testArtworkBlob(int variant)
{
    Artwork art;
    art.aspect = 0.5f;
    for (int line = 0; line < 2; ++line) {
        ArtLine l;
        // Taken before this line's points are added: 0 for the first line and 120 for the second.
        l.firstPoint = static_cast<std::int32_t>(art.pathPoints.size());
        l.pointCount = 120;
        for (int k = 0; k < l.pointCount; ++k) {
            PathPoint p;
            p.x = 0.1f + art.spacing * static_cast<float>(k);
            // The lines lie at 0.15 and 0.35 for variant 0, and at 0.16 and 0.36 for variant 1.
            p.y = 0.15f + 0.2f * static_cast<float>(line) + 0.01f * static_cast<float>(variant);
            p.normalZ = 1.0f;
            p.pitch = 0.012f;
            p.continueWeight = 1.0f;
            art.pathPoints.push_back(p);
        }
        for (int i = 0; i < 30; ++i) {
            ArtDot d;
            d.x = 0.1f + 0.012f * static_cast<float>(i);
            d.y = art.pathPoints[static_cast<std::size_t>(l.firstPoint)].y;
            d.radius = 0.004f;
            d.color = {0.2f, 0.6f + 0.1f * static_cast<float>(variant), 1.0f, 1.0f};
            // Divided by 29 and not 30, so the first dot is at 0 and the last exactly at 1.
            d.lineFraction = static_cast<float>(i) / 29.0f;
            d.normal = {0.0f, 0.0f, 1.0f};
            d.arcPos = 0.012f * static_cast<float>(i);
            d.line = line;
            art.dots.push_back(d);
        }
        l.visibleStart = 0.0f;
        // Equals the last dot's arcPos: 29 steps of 0.012 give 0.348.
        l.visibleEnd = 0.012f * 29.0f;
        art.lines.push_back(l);
    }
    ArtDot halo;
    halo.x = 0.5f;
    halo.y = 0.3f;
    halo.radius = 0.05f;
    halo.color = {1.0f, 1.0f, 1.0f, 0.2f};
    halo.halo = true;
    // Added after the loop and given no line, unlike the dots above.
    art.dots.push_back(halo);
    return encodeArtworkBlob(art);
}

std::string useScratchAppData()
{
    // Folder and variable are set up by the first call; later calls just return the path. The
    // variable then stays set for the rest of the process.
    static const std::string file = [] {
        const std::string base = scratchFolder() + "/appdata";
        std::filesystem::create_directories(base + "/Virel");
        ::setenv("XDG_DATA_HOME", base.c_str(), 1);
        return base + "/Virel/" + std::string(kStoredArtFileName);
    }();
    return file;
}

std::string commandTestName(const testing::TestParamInfo<EffectCommand>& info)
{
    std::string name;
    // GoogleTest accepts letters, digits and underscores in these names: "smart render 8 bpc"
    // becomes smart_render_8_bpc. The cast is needed because isalnum is undefined for negative
    // char values. Command names must still differ after the replacement.
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

namespace {

// Prints the tally from TearDown, which GoogleTest calls after the tests have run, so the counts
// they stored are complete by then.
class FailurePointReport : public testing::Environment {
public:
    explicit FailurePointReport(const char* title) : title_(title) {}
    void TearDown() override
    {
        long total = 0;
        std::printf("%s:\n", title_);
        for (const auto& [name, count] : tally) {
            std::printf("  %-44s %6ld\n", name.c_str(), count);
            total += count;
        }
        std::printf("  %-44s %6ld\n", "all commands", total);
    }
    std::map<std::string, long> tally;

private:
    // Kept as a pointer, so the title must last until the report is printed.
    const char* title_;
};

}  // namespace

std::map<std::string, long>& failurePointTally(const char* title)
{
    // The first call creates and registers the report, and its title is the one printed; later
    // calls return the same tally whatever title they pass. That first call has to come before the
    // tests start, as it does when a global variable is initialised with it.
    static FailurePointReport* const report = [title] {
        auto* r = new FailurePointReport(title);
        testing::AddGlobalTestEnvironment(r);  // gtest owns it from here
        return r;
    }();
    return report->tally;
}
