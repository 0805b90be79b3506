// The exports that manage the protocol slot, forward to the protocol, or take what Unity
// hands over, and the refusal of bad handles and records.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/capture.h"
#include "capture_fixture.h"

namespace test_support {
namespace {

using capture::ProtocolSlot;

// Address 8 is not null, so a null check lets it through. A test that passes it therefore shows
// that the export returned before touching the argument, not merely that it refused null.
template <typename T>
T* Garbage() {
    // The first page is never mapped: reading through this pointer would crash.
    return reinterpret_cast<T*>(uintptr_t{8});
}

// The numbers are spelled out here, apart from the enum, so that renumbering an enumerator fails
// this test even when all the code still compiles. A new code needs its own row.
TEST(ErrorCodeTest, EveryCodeHasItsPublishedValue) {
    const struct {
        ErrorCode code;
        uint32_t value;
    } table[] = {
        {Ok, 0},
        {ProtocolNotCreated, 0x10001},
        {ProtocolAlreadyCreated, 0x10002},
        {UnknownProtocolType, 0x10003},
        {InvalidArgument, 0x10004},
        {BridgeLoadFailed, 0x20001},
        {BridgeNotLoaded, 0x20002},
        {BridgeDeviceInitFailed, 0x20003},
        {GraphicsInterfaceMissing, 0x20004},
        {GraphicsNotInitialized, 0x20005},
        {UnsupportedRenderer, 0x20006},
        {ConnectionStateReadFailed, 0x20008},
        {ApplicationOutputWriteFailed, 0x20009},
        {AudioWriteFailed, 0x2000A},
        {RequestedFrameReadFailed, 0x2000B},
        {FrameWriteFailed, 0x2000C},
        {TextureUnavailable, 0x2000D},
        {TextureWriteFailed, 0x2000E},
        {PublishFailed, 0x2000F},
        {MockNotLoaded, 0x30001},
        {FrameEnqueueFailed, 0xA0002},
    };
    for (const auto& entry : table) EXPECT_EQ(static_cast<uint32_t>(entry.code), entry.value);
}

using ProtocolSlotTest = CaptureFixture;

// Every row needs an empty slot, because an occupied one answers ProtocolAlreadyCreated whatever
// the type. The fixture supplies it for the first row, and the destroy at the end of each row
// supplies it for the next.
TEST_F(ProtocolSlotTest, CreatesTheMockAndRefusesUnknownTypes) {
    const struct {
        int32_t type;
        ErrorCode result;
        bool created;
    } cases[] = {
        {MurvenProtocolMock, Ok, true},          {2, UnknownProtocolType, false},
        {-1, UnknownProtocolType, false},        {INT32_MAX, UnknownProtocolType, false},
        {INT32_MIN, UnknownProtocolType, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CreateCaptureProtocol(c.type), c.result);
        EXPECT_EQ(IsCaptureProtocolCreated(), c.created);
        // This runs after refused creates too: destroying when there is no protocol is no error
        // and returns Ok.
        EXPECT_EQ(DestroyCaptureProtocol(), Ok);
        EXPECT_FALSE(IsCaptureProtocolCreated());
    }
}

// The occupied slot is checked before the type. The recording protocol logs its calls in the
// journal, so an empty journal after both refusals shows that neither attempt reached it.
TEST_F(ProtocolSlotTest, SecondCreateLeavesTheFirstProtocolInPlace) {
    UseRecordingProtocol();
    CaptureProtocol* first = ProtocolSlot::Instance().Get();

    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolMock), ProtocolAlreadyCreated);
    // On an empty slot -1 gives UnknownProtocolType; here the occupied slot decides first.
    EXPECT_EQ(CreateCaptureProtocol(-1), ProtocolAlreadyCreated);

    EXPECT_EQ(ProtocolSlot::Instance().Get(), first);
    EXPECT_TRUE(journal->Ops().empty()) << "the first protocol was loaded again or unloaded";
    ErrorCode error = Ok;
    // The exports must still reach the first protocol. The journal was empty until now, so this
    // one call has to be its only entry.
    EXPECT_TRUE(IsConnected(&error));
    EXPECT_EQ(journal->Ops(), std::vector<Op>{Op::IsConnected});
}

// A failing unload does not keep the protocol alive: it is destroyed, the slot is emptied, and the
// caller still gets the unload's code.
TEST_F(ProtocolSlotTest, DestroyUnloadsThenDestroysAndReturnsUnloadsCode) {
    journal->unloadResult = PublishFailed;  // any code: it must come back unchanged
    UseRecordingProtocol();

    EXPECT_EQ(DestroyCaptureProtocol(), PublishFailed);
    EXPECT_EQ(journal->Ops(), (std::vector<Op>{Op::Unload, Op::Destroyed}));
    EXPECT_FALSE(IsCaptureProtocolCreated());

    // Nothing is left to unload, so the earlier failure is not reported again and the journal
    // stays at its two entries, Unload and Destroyed.
    EXPECT_EQ(DestroyCaptureProtocol(), Ok);
    EXPECT_EQ(journal->Ops().size(), 2u);
}

using IsConnectedTest = CaptureFixture;

// The error pointer is optional. With null the caller learns only that the answer is false, not
// why.
TEST_F(IsConnectedTest, WithoutProtocolReportsProtocolNotCreated) {
    ErrorCode error = Ok;
    EXPECT_FALSE(IsConnected(&error));
    EXPECT_EQ(error, ProtocolNotCreated);
    EXPECT_FALSE(IsConnected(nullptr));
}

// The error is written on failure only. The start value 0x5EED matches no code in the table above,
// so finding it unchanged proves that nothing was written; starting from Ok could not tell a write
// of Ok from no write.
TEST_F(IsConnectedTest, LoadedMockIsConnectedAndLeavesTheErrorUntouched) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolMock), Ok);
    auto error = static_cast<ErrorCode>(0x5EED);
    EXPECT_TRUE(IsConnected(&error));
    EXPECT_EQ(error, static_cast<ErrorCode>(0x5EED));
    EXPECT_TRUE(IsConnected(nullptr));
}

// A false answer has two meanings: not connected, which leaves the error alone, and a failed read,
// which sets it. Callers can tell them apart only through the error, so they must give it a known
// value before the call.
TEST_F(IsConnectedTest, HandsTheProtocolsAnswerOn) {
    const struct {
        std::expected<bool, ErrorCode> answer;
        bool result;
        ErrorCode error;
    } cases[] = {
        {true, true, static_cast<ErrorCode>(0x5EED)},
        {false, false, static_cast<ErrorCode>(0x5EED)},
        {std::unexpected(ConnectionStateReadFailed), false, ConnectionStateReadFailed},
    };
    UseRecordingProtocol();
    for (const auto& c : cases) {
        // The protocol is installed once, before the loop, and reads its answer from the shared
        // journal at each call, so changing the journal is enough to switch rows.
        journal->connected = c.answer;
        auto error = static_cast<ErrorCode>(0x5EED);
        EXPECT_EQ(IsConnected(&error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(IsConnected(nullptr), c.result);
    }
}

using ForwardingTest = CaptureFixture;

// The check for a protocol comes before any check or use of the arguments. That is why two nulls
// give ProtocolNotCreated here, while a null handle or record gives InvalidArgument once a
// protocol is in the slot.
TEST_F(ForwardingTest, WithoutProtocolNoArgumentIsRead) {
    EXPECT_EQ(SetApplicationOutput(Garbage<const ApplicationOutput>()), ProtocolNotCreated);
    EXPECT_EQ(SetAudio(Garbage<const float>(), 4096), ProtocolNotCreated);
    EXPECT_EQ(GetRequestedFrame(Garbage<Capture>(), Garbage<RequestedFrame>()), ProtocolNotCreated);
    EXPECT_EQ(GetRequestedFrame(nullptr, nullptr), ProtocolNotCreated);

    ErrorCode error = Ok;
    EXPECT_EQ(CreateCapture(&error), nullptr);
    EXPECT_EQ(error, ProtocolNotCreated);
    EXPECT_EQ(CreateCapture(nullptr), nullptr);
}

// Each export is given a different failure code, so a code swapped between exports would show.
// Pointers are compared by address: the protocol must receive the caller's own record and sample
// buffer, not copies.
TEST_F(ForwardingTest, ArgumentsGoInAndCodesComeOutUnchanged) {
    journal->applicationOutputResult = ApplicationOutputWriteFailed;
    journal->audioResult = AudioWriteFailed;
    journal->requestedFrameResult = RequestedFrameReadFailed;
    UseRecordingProtocol();
    // Two captures are needed to show that the camera storage belongs to the handle; with one,
    // storage shared by all captures would pass as well.
    Capture* first = NewCapture();
    Capture* second = NewCapture();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    const ApplicationOutput output{"engine", "1", "game", "2", "D3D11", "sdk", "3"};
    const float samples[5] = {};
    RequestedFrame out{};
    EXPECT_EQ(SetApplicationOutput(&output), ApplicationOutputWriteFailed);
    EXPECT_EQ(SetAudio(samples, 5), AudioWriteFailed);
    EXPECT_EQ(GetRequestedFrame(first, &out), RequestedFrameReadFailed);
    EXPECT_EQ(GetRequestedFrame(second, &out), RequestedFrameReadFailed);

    const auto outputCalls = journal->CallsOf(Op::SetApplicationOutput);
    // The size is asserted, not expected, because the lines below index into the vector and must
    // not run when it is empty.
    ASSERT_EQ(outputCalls.size(), 1u);
    EXPECT_EQ(outputCalls[0].argument, &output);
    const auto audioCalls = journal->CallsOf(Op::SetAudio);
    ASSERT_EQ(audioCalls.size(), 1u);
    EXPECT_EQ(audioCalls[0].argument, samples);
    EXPECT_EQ(audioCalls[0].count, 5u);
    // Each capture hands over its own camera storage.
    const auto frameCalls = journal->CallsOf(Op::GetRequestedFrame);
    ASSERT_EQ(frameCalls.size(), 2u);
    EXPECT_EQ(frameCalls[0].argument, &out);
    // The handle has to go through the registry to reach the capture's fields, since it is not
    // itself a pointer to them.
    EXPECT_EQ(frameCalls[0].storage, &capture::CaptureRegistry::Find(first)->requestedCameras);
    EXPECT_EQ(frameCalls[1].storage, &capture::CaptureRegistry::Find(second)->requestedCameras);
}

// This is one full session in the order a host would run it. Results are compared with a plain 0,
// not Ok, because zero is what a caller outside C++ tests for.
TEST_F(ForwardingTest, EveryExportSucceedsWithZeroOnTheMock) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolMock), 0);
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);

    const ApplicationOutput output{"engine", "1", "game", "2", "D3D11", "sdk", "3"};
    const float samples[2] = {0.5f, -0.5f};
    RequestedFrame out{};
    EXPECT_EQ(SetApplicationOutput(&output), 0);
    EXPECT_EQ(SetAudio(samples, 2), 0);
    EXPECT_EQ(GetRequestedFrame(capture, &out), 0);
    // The record started zeroed, so a count of 3 shows that the mock filled it in.
    EXPECT_EQ(out.cameraCount, 3);
    EXPECT_EQ(Submit(capture, MakeFrame(1)), 0);
    RenderEvent(capture);
    DestroyCapture(capture);
    EXPECT_EQ(DestroyCaptureProtocol(), 0);
}

using UnityRegistryTest = CaptureFixture;

// UnityPluginLoad stores the registry, and each capture passes it to the protocol through
// SetGraphics when it is created. The load therefore has to come before the captures that should
// see it.
TEST_F(UnityRegistryTest, RegistersOneCallbackAndEveryCaptureBindsTheRegistry) {
    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    UnityPluginLoad(host.interfaces());
    EXPECT_EQ(host.deviceCallbacksRegistered, 1);
    ASSERT_NE(host.lastCallback, nullptr);
    // Nothing is asserted for these calls: the callback only has to accept each device event
    // without crashing, here while no protocol or capture has been created by the test.
    for (auto event : {kUnityGfxDeviceEventInitialize, kUnityGfxDeviceEventShutdown, kUnityGfxDeviceEventBeforeReset,
                       kUnityGfxDeviceEventAfterReset})
        host.lastCallback(event);

    UseRecordingProtocol();
    NewCapture();
    NewCapture();
    const auto calls = journal->CallsOf(Op::SetGraphics);
    // One SetGraphics per capture: two captures, two calls, both with the same registry.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].unity, host.interfaces());
    EXPECT_EQ(calls[1].unity, host.interfaces());
}

// The three rows break the lookup at different points: no registry at all, a registry that does
// not serve the graphics interface, and one whose function pointers are all null. Each must be
// noticed before a call is made through it.
TEST_F(UnityRegistryTest, RegistryWithoutGraphicsRegistersNothing) {
    IUnityInterfaces withoutLookup{};
    const struct {
        const char* name;
        bool serveGraphics;
        IUnityInterfaces* registry;
    } cases[] = {
        {"null registry", true, nullptr},
        {"no graphics interface", false, stand_in::CurrentUnityHost().interfaces()},
        {"no lookup function", true, &withoutLookup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in::UnityHost& host = stand_in::ResetUnityHost();
        // This has to follow the reset, which would otherwise put the setting back and leave the
        // row testing a working host.
        host.serveGraphics = c.serveGraphics;
        UnityPluginLoad(c.registry);
        EXPECT_EQ(host.deviceCallbacksRegistered, 0);
    }
}

// The split lookup is the one whose arguments cross the same way on every ABI: a registry
// that offers only it is enough.
TEST_F(UnityRegistryTest, InterfacesAreLookedUpByTheSplitIdentifier) {
    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    // Working on a copy leaves the host's own table intact. A call through the nulled GetInterface
    // would crash, so a registration can only have come through the split function.
    IUnityInterfaces splitOnly = *host.interfaces();
    splitOnly.GetInterface = nullptr;
    UnityPluginLoad(&splitOnly);
    EXPECT_EQ(host.deviceCallbacksRegistered, 1);
}

// A null registry is stored like any other and does not leave the earlier one in force. Captures
// created afterwards still call SetGraphics, with null.
TEST_F(UnityRegistryTest, LaterLoadReplacesTheStoredRegistry) {
    UnityPluginLoad(stand_in::ResetUnityHost().interfaces());
    UnityPluginLoad(nullptr);
    UseRecordingProtocol();
    NewCapture();
    const auto calls = journal->CallsOf(Op::SetGraphics);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].unity, nullptr);
}

// Creating a capture depends on SetGraphics: when that fails the caller gets null and the
// protocol's own code. With a null error pointer the refusal is the same, only without the code.
TEST_F(UnityRegistryTest, FailedSetGraphicsGivesItsCodeAndNoCapture) {
    journal->setGraphicsResult = UnsupportedRenderer;
    UseRecordingProtocol();
    ErrorCode error = Ok;
    EXPECT_EQ(CreateCapture(&error), nullptr);
    EXPECT_EQ(error, UnsupportedRenderer);
    EXPECT_EQ(CreateCapture(nullptr), nullptr);
}

// A frame is queued first so that an event wrongly treated as a render event would have something
// to send. Clearing the journal removes the entries left by creating the capture.
TEST_F(UnityRegistryTest, RenderingExtensionEventIgnoresEverything) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_EQ(Submit(capture, MakeFrame(3)), Ok);
    journal->Clear();

    // Four events with three kinds of data make twelve calls. They include the live handle, which
    // must not trigger rendering, and an unreadable pointer, which must not be followed.
    for (int event : {0, 1, -1, INT_MAX})
        for (void* data : {static_cast<void*>(nullptr), static_cast<void*>(capture), Garbage<void>()})
            UnityRenderingExtEvent(event, data);
    EXPECT_TRUE(journal->Ops().empty());

    // The frame is still queued for the real render event.
    RenderEvent(capture);
    EXPECT_EQ(SentSessions(), std::vector<int32_t>{3});
}

using InvalidArgumentTest = CaptureFixture;

// Each row spoils one field of a frame that is otherwise valid, so the refusal can only come from
// that field.
TEST_F(InvalidArgumentTest, RefusedFramesQueueNothing) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    FrameData good = MakeFrame(5);
    // The context and the binding make the last two rows meaningful: null bindings or a null
    // context are refused only when the binding count is above zero.
    good.context = GetResourceContext(capture);
    good.bindings = {{0, 1, 2}};

    const struct {
        const char* name;
        std::function<void(RenderFrame&)> spoil;
    } cases[] = {
        {"null metadata", [](RenderFrame& f) { f.metadata = nullptr; }},
        {"negative camera count", [](RenderFrame& f) { f.cameraCount = -1; }},
        {"most negative camera count", [](RenderFrame& f) { f.cameraCount = INT32_MIN; }},
        {"null cameras with a count", [](RenderFrame& f) { f.cameras = nullptr; }},
        {"null bindings with a count", [](RenderFrame& f) { f.bindings = nullptr; }},
        {"null context with bindings", [](RenderFrame& f) { f.context = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row keeps one row's damage out of the next; the lambda changes
        // this record and not the frame behind it.
        RenderFrame frame = good.View();
        c.spoil(frame);
        EXPECT_EQ(SubmitRenderFrame(capture, &frame), InvalidArgument);
    }
    const RenderFrame frame = good.View();
    EXPECT_EQ(SubmitRenderFrame(nullptr, &frame), InvalidArgument);
    EXPECT_EQ(SubmitRenderFrame(capture, nullptr), InvalidArgument);

    // Submitting never calls the protocol itself, so a frame queued by mistake would only show up
    // at a render event.
    RenderEvent(capture);
    EXPECT_TRUE(journal->CallsOf(Op::SubmitFrame).empty());
    // The refusals left the queue usable.
    EXPECT_EQ(SubmitRenderFrame(capture, &frame), Ok);
    RenderEvent(capture);
    EXPECT_EQ(SentSessions(), std::vector<int32_t>{5});
}

// With a protocol in the slot the arguments are checked, and the check happens before forwarding:
// the journal must hold no call for either export.
TEST_F(InvalidArgumentTest, ForwardingExportsRefuseNullRecordsAndHandles) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    RequestedFrame out{};
    EXPECT_EQ(GetRequestedFrame(nullptr, &out), InvalidArgument);
    EXPECT_EQ(GetRequestedFrame(capture, nullptr), InvalidArgument);
    EXPECT_EQ(SetApplicationOutput(nullptr), InvalidArgument);
    EXPECT_TRUE(journal->CallsOf(Op::GetRequestedFrame).empty());
    EXPECT_TRUE(journal->CallsOf(Op::SetApplicationOutput).empty());
}

TEST_F(InvalidArgumentTest, NullHandlesAreHarmless) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    journal->Clear();

    DestroyCapture(nullptr);
    EXPECT_EQ(GetResourceContext(nullptr), nullptr);
    // The capture's own context, at its real address: the handle is no pointer to it.
    EXPECT_EQ(GetResourceContext(capture), &capture::CaptureRegistry::Find(capture)->context);
    EXPECT_NE(static_cast<void*>(GetResourceContext(capture)), static_cast<void*>(capture));
    // This is the callback handed to the engine, called as the engine would with no data: it has
    // to return without reaching the protocol.
    GetRenderEventFunc()(0, nullptr);
    EXPECT_TRUE(journal->Ops().empty());
}

}  // namespace
}  // namespace test_support
