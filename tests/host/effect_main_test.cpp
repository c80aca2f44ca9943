// Command dispatch through the real module: the answers of the describe and
// global-setup commands, commands without a handler, and the mapping of
// failures to host error codes.

#include "app/host_runtime.h"
#include "host/sdk/plugin_entry.h"
#include "tests/host/loaded_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fills every byte with 0xAB instead of zero, so a handler that merely writes zeros is noticed as
// well.
PF_OutData filledOutData()
{
    PF_OutData out;
    std::memset(&out, 0xAB, sizeof out);
    return out;
}

TEST(EffectMain, CommandsWithoutHandlerReturnZeroAndTouchNothing)
{
    // Mixes known commands that the effect leaves alone with 999, a number outside the named
    // commands. Both have to give PF_Err_NONE, because a host may send commands that an effect has
    // no use for.
    const PF_Cmd commands[] = {PF_Cmd_GLOBAL_SETDOWN, PF_Cmd_SEQUENCE_SETUP,
                               PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_DO_DIALOG,
                               PF_Cmd_FRAME_SETUP,      PF_Cmd_RENDER,
                               PF_Cmd_EVENT,            PF_Cmd_QUERY_DYNAMIC_FLAGS,
                               PF_Cmd_AUDIO_RENDER,     999};
    for (PF_Cmd cmd : commands) {
        SCOPED_TRACE(cmd);
        Host host;
        PF_OutData out = filledOutData();
        // The copy is taken after the fill and before the send, so the memcmp below covers the
        // whole struct and not only the fields a handler is likely to set.
        const PF_OutData before = out;
        EXPECT_EQ(sendCommand(host, loadedEffect(), cmd, out), PF_Err_NONE);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
        EXPECT_TRUE(hostProblems(host).empty());
    }
}

TEST(EffectMain, AboutTextReadsNameVersionBlanksAndDescription)
{
    Host host;
    PF_OutData out{};
    ASSERT_EQ(sendCommand(host, loadedEffect(), PF_Cmd_ABOUT, out), PF_Err_NONE);
    // "Virel v1.0" has 10 characters; with the 68 blanks the carriage return comes after 78. A
    // change in the length of the version text therefore also changes this expectation.
    const std::string expected =
        "Virel v1.0" + std::string(68, ' ') +
        "\rAnimates your imported Illustrator artwork: staggered reveals and light pulses "
        "along its lines.";
    EXPECT_EQ(std::string(out.return_msg), expected);
    EXPECT_EQ(callCount(host, HostCall::ansiSprintf), 1);
    EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();
}

TEST(EffectMain, GlobalSetupWritesVersionAndFlags)
{
    Host host;
    PF_OutData out{};
    ASSERT_EQ(sendCommand(host, loadedEffect(), PF_Cmd_GLOBAL_SETUP, out), PF_Err_NONE);
    // These three numbers also stand in the bytes that pipl_test.cpp expects, as eVER, eGLO and
    // eGL2. Change them in both places together.
    EXPECT_EQ(out.my_version, 0x80007u);
    EXPECT_EQ(out.out_flags, 0x06000004);
    EXPECT_EQ(out.out_flags2, 0x08001400);
}

TEST(EffectMain, MissingSuiteGivesBadCallbackParam)
{
    struct Case {
        const char* what;
        bool offerBasicSuite;
        const char* refusedSuite;
        PF_Cmd cmd;
    };
    const Case cases[] = {
        {"about without a basic suite", false, "", PF_Cmd_ABOUT},
        {"about without the ANSI suite", true, kPFANSISuite, PF_Cmd_ABOUT},
        {"parameters without a basic suite", false, "", PF_Cmd_PARAMS_SETUP},
        {"parameters without the handle suite", true, kPFHandleSuite, PF_Cmd_PARAMS_SETUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Host for each case keeps the refusal of one suite from reaching the next case.
        Host host;
        host.offerBasicSuite = c.offerBasicSuite;
        host.faults.push_back(refuseSuite(c.refusedSuite));
        PF_OutData out{};
        EXPECT_EQ(sendCommand(host, loadedEffect(), c.cmd, out), PF_Err_BAD_CALLBACK_PARAM);
        // A missing suite has to be noticed before the first parameter is declared. That differs
        // from a failed handle allocation, which params_setup_test.cpp expects to be reported only
        // after all parameters are in.
        EXPECT_EQ(callCount(host, HostCall::addParam), 0);
        EXPECT_TRUE(hostProblems(host).empty());
    }
}

TEST(EffectMain, NonIntegerExceptionGivesInternalStructDamaged)
{
    // An allocation failure escaping a host callback into the declaration.
    Host host;
    host.faults.push_back(throwFromCall(HostCall::addParam, 7));
    PF_OutData out{};
    // An exception that is not a PF_Err carries no code to hand back, so the entry point answers
    // with this fixed one and lets nothing escape into the host.
    EXPECT_EQ(sendCommand(host, loadedEffect(), PF_Cmd_PARAMS_SETUP, out),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    // The default handle went to the host with parameter 4; the suite was
    // released while the exception passed.
    EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();
}

TEST(EffectMain, RegistersItsIdentityOnce)
{
    // loadedEffect() keeps one module for the whole test binary, so the count of 1 holds whichever
    // tests ran before this one.
    const Registration& r = loadedEffect().registration;
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.name, "Virel");
    EXPECT_EQ(r.matchName, "VIREL Virel");
    EXPECT_EQ(r.category, "Virel");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, PF_PluginKind_EFFECT);
    // 13 and 29 are the eSVR bytes 0x0D and 0x1D of the PiPL, just as the match name is its eMNA
    // entry. Both descriptions of the module have to agree.
    EXPECT_EQ(r.specVersionMajor, 13);
    EXPECT_EQ(r.specVersionMinor, 29);
    EXPECT_EQ(r.reservedInfo, 8);
    EXPECT_FALSE(r.supportUrl.empty());
}

}  // namespace
