// The Imported Data callbacks through the host runtime: values are deep
// copies of at least 4 bytes, a null handle is the empty value, and a
// flatten that cannot save the whole value says so instead of losing it.

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "host/arbitrary_data.h"
#include "host/effect_main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends each request to the effect through the host runtime, as one command whose extra block
// carries the selector and its parameters. Results come back through pointers in that block. Each
// handle a test obtains goes into made_ once, which makes TearDown its single owner.
class ImportedData : public testing::Test {
protected:
    void SetUp() override { module_.main = &effectMain; }
    void TearDown() override
    {
        // Disposal comes before the problem list is read, so trouble caused by disposing a handle
        // also fails the test.
        for (PF_Handle h : made_) hostDisposeHandle(host_, h);
        for (const std::string& problem : hostProblems(host_)) ADD_FAILURE() << problem;
    }

    PF_Err call(PF_ArbParamsExtra& extra)
    {
        PF_OutData out{};
        return sendCommand(host_, module_, PF_Cmd_ARBITRARY_CALLBACK, out, &extra);
    }
    PF_ArbParamsExtra request(PF_FunctionSelector selector)
    {
        PF_ArbParamsExtra extra{};
        extra.which_function = selector;
        extra.id = 84;
        return extra;
    }
    // A handle the host holds for the test (disposed at the end).
    PF_Handle value(const Bytes& bytes)
    {
        made_.push_back(hostNewHandle(host_, bytes));
        return made_.back();
    }
    // Registers a handle that a callback created and passes it through, so the call can be wrapped
    // in an expression. Registering one handle twice would dispose it twice.
    PF_Handle keep(PF_Handle made)
    {
        made_.push_back(made);
        return made;
    }
    // The result is registered for disposal only on success. After an error the caller can still
    // inspect what the callback left in it.
    PF_Err unflatten(const Bytes& bytes, PF_Handle& result)
    {
        PF_ArbParamsExtra extra = request(PF_Arbitrary_UNFLATTEN_FUNC);
        extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(bytes.size());
        extra.u.unflatten_func_params.flat_dataPV = bytes.data();
        extra.u.unflatten_func_params.arbPH = &result;
        const PF_Err err = call(extra);
        if (!err) keep(result);
        return err;
    }
    PF_ArbCompareResult compare(PF_Handle a, PF_Handle b)
    {
        // Starts as an answer no test expects, so a callback that returns success without writing
        // a result fails the comparison.
        PF_ArbCompareResult result = PF_ArbCompare_LESS;
        PF_ArbParamsExtra extra = request(PF_Arbitrary_COMPARE_FUNC);
        extra.u.compare_func_params.a_arbH = a;
        extra.u.compare_func_params.b_arbH = b;
        extra.u.compare_func_params.compareP = &result;
        EXPECT_EQ(call(extra), PF_Err_NONE);
        return result;
    }
    A_u_long flatSize(PF_Handle h)
    {
        // An arbitrary start value that matches no expected size, for the same reason as in
        // compare.
        A_u_long size = 12345;
        PF_ArbParamsExtra extra = request(PF_Arbitrary_FLAT_SIZE_FUNC);
        extra.u.flat_size_func_params.arbH = h;
        extra.u.flat_size_func_params.flat_data_sizePLu = &size;
        EXPECT_EQ(call(extra), PF_Err_NONE);
        return size;
    }
    // The buffer's current size is the capacity offered to the callback. It is not resized here,
    // so the caller chooses whether the value fits.
    PF_Err flatten(PF_Handle h, Bytes& buffer)
    {
        PF_ArbParamsExtra extra = request(PF_Arbitrary_FLATTEN_FUNC);
        extra.u.flatten_func_params.arbH = h;
        extra.u.flatten_func_params.buf_sizeLu = static_cast<A_u_long>(buffer.size());
        extra.u.flatten_func_params.flat_dataPV = buffer.data();
        return call(extra);
    }

    Host host_;
    EffectModule module_;
    std::vector<PF_Handle> made_;
};

}  // namespace

TEST_F(ImportedData, UnflattenKeepsAtLeastFourBytes)
{
    struct Case {
        Bytes flat;
        Bytes stored;
    };
    // Short input is padded with zeros at the end: 7, 9 becomes 7, 9, 0, 0, and its flat size is
    // then 4 rather than the 2 bytes read. Six bytes are stored unchanged.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},
        {{7, 9}, {7, 9, 0, 0}},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flat.size());
        PF_Handle made = nullptr;
        ASSERT_EQ(unflatten(c.flat, made), PF_Err_NONE);
        EXPECT_EQ(handleBytes(host_, made), c.stored);
        EXPECT_EQ(flatSize(made), c.stored.size());
    }
}

TEST_F(ImportedData, NewAndScanGiveTheEmptyValueAndCopiesAreDeep)
{
    PF_Handle fresh = nullptr;
    PF_ArbParamsExtra makeNew = request(PF_Arbitrary_NEW_FUNC);
    makeNew.u.new_func_params.arbPH = &fresh;
    ASSERT_EQ(call(makeNew), PF_Err_NONE);
    EXPECT_EQ(handleBytes(host_, keep(fresh)), (Bytes{0, 0, 0, 0}));

    PF_Handle scanned = nullptr;
    PF_ArbParamsExtra scan = request(PF_Arbitrary_SCAN_FUNC);
    scan.u.scan_func_params.bufPC = "anything";
    // Counts the eight letters without the terminator. The text has no influence on the result,
    // which is the empty value.
    scan.u.scan_func_params.bytes_to_scanLu = 8;
    scan.u.scan_func_params.arbPH = &scanned;
    ASSERT_EQ(call(scan), PF_Err_NONE);
    EXPECT_EQ(handleBytes(host_, keep(scanned)), (Bytes{0, 0, 0, 0}));

    const PF_Handle source = value({'V', 'I', 'R', 'L', 1, 2, 3});
    PF_Handle copy = nullptr;
    PF_ArbParamsExtra copying = request(PF_Arbitrary_COPY_FUNC);
    copying.u.copy_func_params.src_arbH = source;
    copying.u.copy_func_params.dst_arbPH = &copy;
    ASSERT_EQ(call(copying), PF_Err_NONE);
    keep(copy);
    // Equal bytes are not enough: the copy needs a handle of its own. Were it the source handle,
    // made_ would hold it twice and TearDown would dispose it twice.
    EXPECT_NE(copy, source);
    EXPECT_EQ(handleBytes(host_, copy), handleBytes(host_, source));

    // Interpolation holds the left keyframe at any point.
    const PF_Handle right = value({9, 9, 9, 9, 9});
    for (double t : {0.0, 0.5, 1.0}) {
        PF_Handle held = nullptr;
        PF_ArbParamsExtra interp = request(PF_Arbitrary_INTERP_FUNC);
        interp.u.interp_func_params.left_arbH = source;
        interp.u.interp_func_params.right_arbH = right;
        interp.u.interp_func_params.tF = t;
        interp.u.interp_func_params.interpPH = &held;
        ASSERT_EQ(call(interp), PF_Err_NONE);
        EXPECT_EQ(handleBytes(host_, keep(held)), handleBytes(host_, source)) << t;
    }

    // Copying a null value gives the empty value.
    PF_Handle fromNull = nullptr;
    // The request block is reused, so both the source and the destination pointer have to be
    // replaced.
    copying.u.copy_func_params.src_arbH = nullptr;
    copying.u.copy_func_params.dst_arbPH = &fromNull;
    ASSERT_EQ(call(copying), PF_Err_NONE);
    EXPECT_EQ(handleBytes(host_, keep(fromNull)), (Bytes{0, 0, 0, 0}));
}

TEST_F(ImportedData, CompareCountsNullAsSizeZero)
{
    const PF_Handle zeros = value({0, 0, 0, 0});
    // A null handle and four zero bytes compare as different, although both flatten to the same
    // four zeros.
    EXPECT_EQ(compare(nullptr, zeros), PF_ArbCompare_NOT_EQUAL);
    EXPECT_EQ(compare(nullptr, nullptr), PF_ArbCompare_EQUAL);
    EXPECT_EQ(compare(value({1, 2, 3, 4, 5}), value({1, 2, 3, 4, 5})), PF_ArbCompare_EQUAL);
    EXPECT_EQ(compare(value({1, 2, 3, 4, 5}), value({1, 2, 3, 4, 6})), PF_ArbCompare_NOT_EQUAL);
    // The first four bytes agree, so only the length tells these apart; a trailing zero counts as
    // content.
    EXPECT_EQ(compare(value({1, 2, 3, 4}), value({1, 2, 3, 4, 0})), PF_ArbCompare_NOT_EQUAL);
}

TEST_F(ImportedData, FlattenSavesTheWholeValueOrRefuses)
{
    const Bytes art = {'V', 'I', 'R', 'L', 2, 0, 42, 'V', 'I', 'R', 'L', 'N', 'E', 'W', '1'};
    const PF_Handle h = value(art);
    // Filled with a byte that does not occur in the value, so any position the callback skipped
    // shows up in the comparison.
    Bytes exact(art.size(), 0xEE);
    ASSERT_EQ(flatten(h, exact), PF_Err_NONE);
    EXPECT_EQ(exact, art);

    // Too small a buffer would save the project without its artwork.
    Bytes small(art.size() - 1, 0xEE);
    EXPECT_EQ(flatten(h, small), PF_Err_BAD_CALLBACK_PARAM);
    // A refused flatten leaves the buffer untouched: with 14 bytes offered for a 15-byte value,
    // not even the part that fits is written.
    EXPECT_EQ(small, Bytes(art.size() - 1, 0xEE));

    // A null value is saved as the empty value, the 4 bytes its flat size says.
    EXPECT_EQ(flatSize(nullptr), 4u);
    Bytes empty(4, 0xEE);
    ASSERT_EQ(flatten(nullptr, empty), PF_Err_NONE);
    EXPECT_EQ(empty, (Bytes{0, 0, 0, 0}));
}

TEST_F(ImportedData, PrintIsTruncatedAndTerminated)
{
    A_u_long size = 0;
    PF_ArbParamsExtra sizing = request(PF_Arbitrary_PRINT_SIZE_FUNC);
    sizing.u.print_size_func_params.print_sizePLu = &size;
    ASSERT_EQ(call(sizing), PF_Err_NONE);
    EXPECT_EQ(size, 64u);

    // The text has 22 characters. A buffer of 10 holds the first nine, "Virel imp", plus the
    // terminator; 64 holds all of it; 1 has room for the terminator alone, giving an empty string.
    for (A_u_long bufferSize : {A_u_long(10), A_u_long(64), A_u_long(1)}) {
        SCOPED_TRACE(bufferSize);
        std::string buffer(bufferSize, '#');
        PF_ArbParamsExtra print = request(PF_Arbitrary_PRINT_FUNC);
        print.u.print_func_params.print_sizeLu = bufferSize;
        print.u.print_func_params.print_bufferPC = buffer.data();
        ASSERT_EQ(call(print), PF_Err_NONE);
        // Reading through c_str stops at the first terminator, so a missing one would let the '#'
        // filling into the compared text.
        EXPECT_EQ(std::string(buffer.c_str()),
                  std::string("Virel imported artwork").substr(0, bufferSize - 1));
    }
}

TEST_F(ImportedData, HostFailuresAreReported)
{
    struct Case {
        const char* what;
        HostCall call;
        const char* suite;
        PF_Err expected;
    };
    // Failing to allocate or lock memory is reported as out of memory, while a missing handle
    // suite counts as a bad callback parameter.
    const Case cases[] = {
        {"allocation", HostCall::newHandle, "", PF_Err_OUT_OF_MEMORY},
        {"lock", HostCall::lockHandle, "", PF_Err_OUT_OF_MEMORY},
        {"handle suite", HostCall::acquireSuite, "PF Handle Suite", PF_Err_BAD_CALLBACK_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fault fault;
        fault.call = c.call;
        fault.suite = c.suite;
        // Replaces the whole list, so exactly one fault is active for each case.
        host_.faults = {fault};
        PF_Handle made = nullptr;
        EXPECT_EQ(unflatten({1, 2, 3, 4, 5}, made), c.expected);
        // After a failure the caller's handle is still null, so no half-made value is handed out
        // that someone would have to dispose.
        EXPECT_EQ(made, nullptr);
        // The faults are removed before the next request and before TearDown, which still has to
        // work with the same host.
        host_.faults.clear();
    }
    // Unknown selectors do nothing.
    PF_ArbParamsExtra unknown = request(42);
    EXPECT_EQ(call(unknown), PF_Err_NONE);
}
