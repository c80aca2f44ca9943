// Feeds arbitrary bytes to the PiPL reader that the host runtime uses on the
// file beside a module, and reads every property the loader looks at.

#include "app/module_loader.h"
#include "app/pipl_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    std::optional<Pipl> pipl = parsePipl(std::span<const std::uint8_t>(data, size), &error);
    if (!pipl) return 0;
    for (const PiplProperty& p : pipl->properties) {
        (void)piplPascalString(p);
        (void)piplCString(p);
        (void)piplU32(p);
        (void)piplVersionPair(p);
    }
    Registration registration;
    registration.calls = 1;
    (void)checkRegistration(registration, *pipl);
    return 0;
}
