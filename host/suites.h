#pragma once

// Access to the host's suites for the effect's handlers.
//
// SuiteHandler acquires suites from the host's basic suite on first use and
// releases every suite it acquired when it goes out of scope, also while an
// exception passes. A missing basic suite or a suite the host cannot supply
// throws PF_Err_BAD_CALLBACK_PARAM (516).
//
// ScopedSuite<S> acquires one suite on construction for a handler that
// cannot go on without it: when the host cannot supply it, it sets
// PF_OutFlag_DISPLAY_ERROR_MESSAGE, writes "Not able to acquire AEFX Suite."
// into out_data->return_msg and throws A_Err_MISSING_SUITE (13).
//
//   SuiteHandler suites(in_data->pica_basicP);
//   suites.ansi().sprintf(out_data->return_msg, "%s", text);

#include "host/sdk/effect_api.h"
#include "host/sdk/effect_suites.h"

#include <array>

class SuiteHandler {
public:
    explicit SuiteHandler(SPBasicSuite* basic) : basic_(basic) {}
    ~SuiteHandler();
    SuiteHandler(const SuiteHandler&) = delete;
    SuiteHandler& operator=(const SuiteHandler&) = delete;

    const PF_ANSICallbacksSuite1& ansi();
    const PF_HandleSuite2& handles();
    const PF_WorldSuite2& world();
    const PF_ParamUtilsSuite3& paramUtils();

private:
    struct Held {
        const char* name;
        A_long version;
        const void* suite;
    };
    const void* acquire(Held& held);

    SPBasicSuite* basic_;
    std::array<Held, 4> held_{{{kPFANSISuite, kPFANSISuiteVersion1, nullptr},
                               {kPFHandleSuite, kPFHandleSuiteVersion2, nullptr},
                               {kPFWorldSuite, kPFWorldSuiteVersion2, nullptr},
                               {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, nullptr}}};
};

// The message shown when a suite needed for rendering is missing.
inline constexpr const char* kMissingSuiteMessage = "Not able to acquire AEFX Suite.";

// reportMissingSuite()
//
// Sets PF_OutFlag_DISPLAY_ERROR_MESSAGE and the missing-suite message in
// `out_data` (when not null) and throws A_Err_MISSING_SUITE.
[[noreturn]] void reportMissingSuite(PF_OutData* out_data);

// acquireSuiteOrNull()
//
// Returns the suite `name`/`version` from `basic`, or null when `basic` is
// null or the host refuses it. A non-null result must be released.
const void* acquireSuiteOrNull(SPBasicSuite* basic, const char* name, A_long version);

template <typename Suite>
class ScopedSuite {
public:
    ScopedSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name,
                A_long version)
        : basic_(in_data ? in_data->pica_basicP : nullptr), name_(name), version_(version)
    {
        suite_ = static_cast<const Suite*>(acquireSuiteOrNull(basic_, name, version));
        if (!suite_) reportMissingSuite(out_data);
    }
    ~ScopedSuite() { basic_->ReleaseSuite(name_, version_); }
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    const Suite* operator->() const { return suite_; }
    const Suite& get() const { return *suite_; }

private:
    SPBasicSuite* basic_;
    const char* name_;
    A_long version_;
    const Suite* suite_ = nullptr;
};

using ScopedWorldSuite = ScopedSuite<PF_WorldSuite2>;
