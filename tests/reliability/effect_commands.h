#pragma once

// Every command a host sends the effect, each replayable from a fixed
// starting state, for tests that send one command many times with one thing
// going wrong each time (a host call failing, an allocation failing).
//
// An EffectSession is one applied effect on its own Host. Its commands go
// through wrapped host callbacks and suites: each wrapper forwards to the
// host runtime and marks the calling thread as "inside the host" for the
// call, so a test can tell the effect's own work from the host's.
//
//   for (const EffectCommand& command : effectCommands()) {
//       EffectSession session(command.entry);
//       command.prepare(session);
//       session.host.faults.push_back(failCall(HostCall::newHandle, 1));
//       const PF_Err result = command.send(session);
//       std::vector<std::string> problems = session.finish();
//   }

#include "app/host_runtime.h"
#include "host/sdk/plugin_entry.h"
#include "app/module_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Which entry point a command is sent to.
enum class EffectEntry {
    module,          // the built module Virel.so, loaded through the host's loader
    linkedScripted,  // the effect linked into the test, Illustrator replaced by a scripted one
};

// inHostCall()
//
// Returns whether this thread is inside a host callback or suite function
// called by the effect through an EffectSession.
bool inHostCall();

// inEffectCall()
//
// Returns whether this thread is inside a command sent by an EffectSession
// (host callbacks included; see inHostCall()).
bool inEffectCall();

struct EffectSession {
    explicit EffectSession(EffectEntry entry, int layerWidth = 48, int layerHeight = 27);
    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;
    ~EffectSession();

    // send()
    //
    // Sends `cmd` with `extra` as the host does (fresh in_data, the host's
    // parameter array), `out` cleared first. Returns the effect's result.
    PF_Err send(PF_Cmd cmd, void* extra = nullptr);

    // apply()
    //
    // Sends GLOBAL_SETUP and PARAMS_SETUP; returns the first error.
    PF_Err apply();

    PF_ParamDef& param(int index);

    // Replaces the Imported Data value with a host handle of `bytes`.
    void setImportedData(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> importedData() const;

    // A handle of the host's own (a source the effect reads, never owns).
    PF_Handle hostHandle(const std::vector<std::uint8_t>& bytes);
    // A result slot the effect may fill with a handle it hands to the host.
    PF_Handle* resultSlot();

    // finish()
    //
    // Takes over every handle the effect handed out (filled result slots,
    // replaced Imported Data values are disposed as the host does), disposes
    // the host's own handles and returns hostProblems(): what the effect left
    // behind. Sources still present are checked to be unchanged.
    std::vector<std::string> finish();

    // The smart-render and pre-render callbacks, wrapped.
    PF_SmartRenderCallbacks* smartCallbacks();
    PF_PreRenderCallbacks* preRenderCallbacks();

    Host host;
    PF_EffectMainFunc main = nullptr;  // the entry point commands go to
    int variant = 0;
    bool started = false;  // a command has been sent since apply()
    PF_OutData out{};
    PF_Handle importedAtStart = nullptr;  // the Imported Data value before the command
    std::vector<PF_Handle> slots;         // result slots, in the order made
    std::vector<std::pair<PF_Handle, std::vector<std::uint8_t>>> sources;
};

// EffectCommand
//
// One command from its starting state. prepare() applies the effect and
// sets the state (the session's `variant`, 0 or 1, selects one of two
// different artworks, so a test can keep the artwork caches missing);
// send() sends the command.
// `mayAbsorb`: host calls whose failure the command survives with success
// (the frame shows the built-in artwork, a message stays unwritten).
// `changesData`: the command may replace the Imported Data value.
struct EffectCommand {
    std::string name;
    EffectEntry entry;
    std::function<void(EffectSession&)> prepare;
    std::function<PF_Err(EffectSession&)> send;
    std::set<HostCall> mayAbsorb;
    bool changesData = false;
};

// effectCommands()
//
// Returns every command: parameter declaration, about, smart pre-render,
// smart render at 8, 16 and 32 bits per channel, each arbitrary-data
// selector, each parameter-change action and the panel update.
const std::vector<EffectCommand>& effectCommands();

// testArtworkBlob()
//
// Returns a small artwork blob of two lines with path points and one halo
// dot; `variant` 0 and 1 give different bytes.
std::vector<std::uint8_t> testArtworkBlob(int variant);

// useScratchAppData()
//
// Points this process's application-data folder at a scratch folder (so the
// stored-art file the Load Stored Art action reads is the test's own) and
// returns the stored-art file's path there.
std::string useScratchAppData();

// commandTestName()
//
// Returns the command's name as a test name: letters and digits kept, every
// other character an underscore.
std::string commandTestName(const testing::TestParamInfo<EffectCommand>& info);

// failurePointTally()
//
// Returns the count of failure points exercised per command name; when the
// tests end, the counts and their sum are printed under `title`. The first
// call fixes the title.
std::map<std::string, long>& failurePointTally(const char* title);
