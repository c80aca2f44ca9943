// Naming parameters as the command line does, on the list the real module
// declares.

#include "app/param_lookup.h"
#include "tests/host/loaded_effect.h"

#include <gtest/gtest.h>

namespace {

TEST(ParamLookup, NamesGroupsAndIndices)
{
    Host host;
    ASSERT_EQ(setUpEffect(host, loadedEffect()), PF_Err_NONE);
    struct Case {
        const char* name;
        int index;  // -1: an error
        const char* errorPart;
    };
    const Case cases[] = {
        {"Mode", 8, ""},
        {"glow amount", 88, ""},
        {"Line Count", 43, ""},  // hidden parameters are named the same way
        {"Flow Speed (dots/sec)", 19, ""},  // a slash inside the whole name
        {"Animation/Speed Variation", 16, ""},
        {"data flow/speed variation", 32, ""},
        {"Data Flow/Intensity", 38, ""},
        {"3D Lighting/Intensity", 78, ""},
        {"Framing/Size", 94, ""},  // qualified form of a unique name
        {"#0", 0, ""},
        {"#110", 110, ""},
        {"Speed Variation", -1, "\"Animation/Speed Variation\" or \"Data Flow/Speed Variation\""},
        {"Intensity", -1, "ambiguous"},
        {"Artwork", -1, "no parameter named"},  // group starts are not parameters to set
        {"Animation/Intensity", -1, "did you mean \"Data Flow/Intensity\" or \"3D Lighting/Intensity\"?"},
        {"Nonsense", -1, "no parameter named"},
        {"#111", -1, "#0 to #110"},
        {"#-1", -1, "#0 to #110"},
        {"#4x", -1, "not a parameter index"},
        {"#", -1, "not a parameter index"},
        {"", -1, "no parameter named"},
        // An unknown name lists what was expected: the names close to it,
        // else the forms of name accepted.
        {"Glowamount", -1, "no parameter named \"Glowamount\"; did you mean \"Glow Amount\"?"},
        {"line cont", -1, "did you mean \"Line Count\"?"},
        {"Speed Variaton", -1, "\"Animation/Speed Variation\" or \"Data Flow/Speed Variation\"?"},
        {"nosuch", -1, "expected a panel name as virel params lists it (any case), Group/Name"
                       " where a name occurs twice, or #0 to #110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParamLookup found = findParam(host, c.name);
        EXPECT_EQ(found.index, c.index);
        if (c.index < 0) {
            EXPECT_NE(found.error.find(c.errorPart), std::string::npos) << found.error;
        } else {
            EXPECT_TRUE(found.error.empty()) << found.error;
        }
    }
}

}  // namespace
