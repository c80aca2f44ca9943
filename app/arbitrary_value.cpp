/*
 * Moves arbitrary parameter values between the effect's own form and plain bytes by sending it
 * PF_Cmd_ARBITRARY_CALLBACK with a selector for the job. Saving asks for the size and then for the
 * bytes; loading has the effect build a handle and passes it to replaceArbitraryValue, which
 * disposes the old one. The value handle in the parameter's slot is the state these functions
 * share.
 */
#include "app/arbitrary_value.h"

#include <stdexcept>
#include <string>

namespace {

// The id comes from the parameter's own definition, so an effect with several arbitrary parameters
// can tell which one is meant.
PF_ArbParamsExtra extraFor(const Host& host, int index, PF_FunctionSelector selector)
{
    PF_ArbParamsExtra extra{};
    extra.which_function = selector;
    extra.id = host.params[static_cast<std::size_t>(index)].def.u.arb_d.id;
    return extra;
}

PF_Err callEffect(Host& host, const EffectModule& module, PF_ArbParamsExtra& extra)
{
    PF_OutData out{};
    return sendCommand(host, module, PF_Cmd_ARBITRARY_CALLBACK, out, &extra);
}

[[noreturn]] void fail(const Host& host, int index, const char* what, PF_Err err)
{
    throw std::runtime_error(std::string(what) + " \""
                             + host.params[static_cast<std::size_t>(index)].def.name
                             + "\" failed: the effect returned error " + std::to_string(err));
}

}  // namespace

std::vector<std::uint8_t> flattenArbitraryValue(Host& host, const EffectModule& module, int index)
{
    const PF_Handle value = host.params[static_cast<std::size_t>(index)].def.u.arb_d.value;
    A_u_long size = 0;
    PF_ArbParamsExtra sizing = extraFor(host, index, PF_Arbitrary_FLAT_SIZE_FUNC);
    sizing.u.flat_size_func_params.arbH = value;
    sizing.u.flat_size_func_params.flat_data_sizePLu = &size;
    if (PF_Err err = callEffect(host, module, sizing)) fail(host, index, "saving", err);

    // The buffer has exactly the size the effect just reported, and flatten is told that same
    // size.
    std::vector<std::uint8_t> bytes(size);
    PF_ArbParamsExtra flatten = extraFor(host, index, PF_Arbitrary_FLATTEN_FUNC);
    flatten.u.flatten_func_params.arbH = value;
    flatten.u.flatten_func_params.buf_sizeLu = size;
    flatten.u.flatten_func_params.flat_dataPV = bytes.data();
    if (PF_Err err = callEffect(host, module, flatten)) fail(host, index, "saving", err);
    return bytes;
}

void unflattenArbitraryValue(Host& host, const EffectModule& module, int index,
                             const std::vector<std::uint8_t>& bytes)
{
    PF_Handle made = nullptr;
    PF_ArbParamsExtra unflatten = extraFor(host, index, PF_Arbitrary_UNFLATTEN_FUNC);
    unflatten.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(bytes.size());
    unflatten.u.unflatten_func_params.flat_dataPV = bytes.data();
    unflatten.u.unflatten_func_params.arbPH = &made;
    // A failure throws before the slot is touched, which is how the parameter keeps its old value.
    if (PF_Err err = callEffect(host, module, unflatten)) fail(host, index, "loading", err);
    replaceArbitraryValue(host, module, index, made);
}

void replaceArbitraryValue(Host& host, const EffectModule& module, int index, PF_Handle handle)
{
    PF_Handle& slot = host.params[static_cast<std::size_t>(index)].def.u.arb_d.value;
    const PF_Handle old = slot;
    // The slot changes before the disposal, because the host records disposing a handle that a
    // parameter still holds as misuse.
    slot = handle;
    // Storing the same handle again must not dispose it, and an empty slot has nothing to dispose.
    if (old && old != handle) disposeArbitraryValue(host, module, index, old);
}

void disposeArbitraryValue(Host& host, const EffectModule& module, int index, PF_Handle handle)
{
    PF_ArbParamsExtra dispose = extraFor(host, index, PF_Arbitrary_DISPOSE_FUNC);
    dispose.u.dispose_func_params.arbH = handle;
    callEffect(host, module, dispose);
}
