/*
 * Acquires host suites by name and version and gives them back. Each accessor passes its own slot
 * of held_ to acquire, which asks the host on the first call and returns the stored pointer
 * afterwards. The destructor walks the same slots, so the basic suite must outlive the handler.
 */
#include "host/suites.h"

#include <algorithm>
#include <string_view>

const void* acquireSuiteOrNull(SPBasicSuite* basic, const char* name, A_long version)
{
    if (!basic || !basic->AcquireSuite) return nullptr;
    const void* suite = nullptr;
    if (basic->AcquireSuite(name, version, &suite) != A_Err_NONE) return nullptr;
    return suite;
}

void reportMissingSuite(PF_OutData* out_data)
{
    if (out_data) {
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        std::string_view message = kMissingSuiteMessage;
        // One byte stays free for the terminator, so a message longer than return_msg is cut.
        auto n = std::min(message.size(), sizeof(out_data->return_msg) - 1);
        std::copy_n(message.data(), n, out_data->return_msg);
        out_data->return_msg[n] = '\0';
    }
    throw PF_Err{A_Err_MISSING_SUITE};
}

SuiteHandler::~SuiteHandler()
{
    for (const Held& held : held_) {
        // A slot that was never filled stays null and is skipped; a filled one implies that basic_
        // is not null.
        if (held.suite) basic_->ReleaseSuite(held.name, held.version);
    }
}

const void* SuiteHandler::acquire(Held& held)
{
    if (!held.suite) {
        held.suite = acquireSuiteOrNull(basic_, held.name, held.version);
        if (!held.suite) throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
    }
    return held.suite;
}

const PF_ANSICallbacksSuite1& SuiteHandler::ansi()
{
    return *static_cast<const PF_ANSICallbacksSuite1*>(acquire(held_[0]));
}

const PF_HandleSuite2& SuiteHandler::handles()
{
    return *static_cast<const PF_HandleSuite2*>(acquire(held_[1]));
}

const PF_WorldSuite2& SuiteHandler::world()
{
    return *static_cast<const PF_WorldSuite2*>(acquire(held_[2]));
}

const PF_ParamUtilsSuite3& SuiteHandler::paramUtils()
{
    return *static_cast<const PF_ParamUtilsSuite3*>(acquire(held_[3]));
}
