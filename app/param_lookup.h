#pragma once

// Naming a parameter the way a person does on the command line: by its
// panel name, case-insensitive ("glow amount"), qualified by its group where
// a name occurs twice ("Data Flow/Intensity"), or by its index ("#38").

#include "app/host_runtime.h"

#include <string>
#include <string_view>

// Result of a lookup: `index` is -1 when nothing fits, and `error` says why
// and what was expected: an unknown name with the names close to it (or,
// when none is, the forms of name accepted), an ambiguous name with the
// qualified forms to choose from, or an index out of range.
struct ParamLookup {
    int index = -1;
    std::string error;
};

// findParam()
//
// Finds `name` among host.params. "#N" is index N. Otherwise the whole name
// is matched first, case-insensitively, against every parameter except
// group starts and ends; only when none bears it is it split at its first
// "/" into group and name ("Flow Speed (dots/sec)" contains a slash). The
// qualified form "Group/Name" always works.
ParamLookup findParam(const Host& host, std::string_view name);
