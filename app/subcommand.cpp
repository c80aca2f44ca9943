/*
 * Turns the exceptions that a subcommand's body throws into messages and exit statuses.
 */
#include "app/subcommand.h"

#include "app/usage.h"

#include <cstdio>
#include <new>

int runSubcommand(const char* name, const std::function<int()>& body)
{
    // The handlers go from specific to general: std::exception, a base of the others, would take
    // them all if it came first.
    try {
        return body();
    } catch (const SubcommandUsageError& problem) {
        return usageError(problem.what());
    } catch (const std::invalid_argument& problem) {
        return usageError(problem.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "virel %s: not enough memory\n", name);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "virel %s: %s\n", name, error.what());
        return 1;
    }
}
