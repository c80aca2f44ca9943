#pragma once

// The host's side of arbitrary-data parameters: the host owns the handles
// but only the effect knows what they hold, so every copy, save, load and
// disposal goes through the effect's PF_Cmd_ARBITRARY_CALLBACK.

#include "app/host_runtime.h"
#include "app/module_loader.h"

#include <cstdint>
#include <vector>

// flattenArbitraryValue()
//
// Returns the flattened bytes of arbitrary parameter `index` (the effect's
// flat size, then its flatten into a buffer of that size). Throws
// std::runtime_error naming the parameter and the effect's error code.
std::vector<std::uint8_t> flattenArbitraryValue(Host& host, const EffectModule& module, int index);

// unflattenArbitraryValue()
//
// Has the effect make a value of `bytes` and stores it in arbitrary
// parameter `index`, disposing the value it replaces. Throws
// std::runtime_error naming the parameter and the effect's error code; the
// parameter keeps its value then.
void unflattenArbitraryValue(Host& host, const EffectModule& module, int index,
                             const std::vector<std::uint8_t>& bytes);

// replaceArbitraryValue()
//
// Stores `handle` (a host handle now owned by the parameter) as the value of
// arbitrary parameter `index` and has the effect dispose the value it held.
void replaceArbitraryValue(Host& host, const EffectModule& module, int index, PF_Handle handle);

// disposeArbitraryValue()
//
// Has the effect dispose `handle`, a value of arbitrary parameter `index`
// that no parameter holds any more.
void disposeArbitraryValue(Host& host, const EffectModule& module, int index, PF_Handle handle);
