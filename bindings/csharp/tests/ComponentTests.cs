// Tests of the capture component's logic under Mono, against the real plugin (its mock
// protocol) and a fake engine: the shared protocol across components, play sessions and
// script reloads, the order of a component's shutdown, and what each frame carries.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using Murven.Capture;

namespace Murven.Capture.Tests
{
    // The engine as a test plays it. Render events run on a thread of their own, as on
    // the engine's render thread; what the engine is asked to do goes to the shared log.
    internal sealed class FakeHost : ICaptureHost
    {
        private readonly List<string> log;
        private IntPtr renderEventFunc, renderEventData;

        public FakeHost(List<string> log, int cameras)
        {
            this.log = log;
            CameraCount = cameras;
        }

        public int CameraCount { get; set; }
        public int Frame = 40;
        public readonly List<RequestedCamera> Aimed = new List<RequestedCamera>();
        public readonly List<string> Warnings = new List<string>();
        // Cameras with registered textures, by index: colour id, depth id.
        public readonly Dictionary<int, uint[]> Textures = new Dictionary<int, uint[]>();

        public static readonly Float3 Scale = new Float3(2f, 3f, 4f);

        public CameraDesc DescribeCamera(int index)
        {
            return new CameraDesc { id = 100 + index, frameIndex = Frame, width = 640, height = 480, lossyScale = Scale };
        }

        public void AimCamera(int index, RequestedCamera pose) { Aimed.Add(pose); }

        public bool TextureIds(int index, IntPtr context, out uint color, out uint depth)
        {
            uint[] ids;
            bool found = Textures.TryGetValue(index, out ids);
            color = found ? ids[0] : 0;
            depth = found ? ids[1] : 0;
            return found;
        }

        public void StartRenderEvents(IntPtr func, IntPtr data)
        {
            log.Add("render events start");
            renderEventFunc = func;
            renderEventData = data;
        }

        // The engine's render event after the cameras of one frame.
        public void RenderFrame()
        {
            if (renderEventFunc != IntPtr.Zero) RunRenderEvent();
        }

        public void IssueRenderEventNow()
        {
            log.Add("last render event");
            RunRenderEvent();
        }

        public void StopRenderEvents()
        {
            log.Add("render events stop");
            renderEventFunc = IntPtr.Zero;
        }

        public void Warn(string message) { Warnings.Add(message); }

        private void RunRenderEvent()
        {
            var renderEvent = (RenderEvent)Marshal.GetDelegateForFunctionPointer(renderEventFunc, typeof(RenderEvent));
            IntPtr data = renderEventData;
            var renderThread = new Thread(() => renderEvent(1, data));
            renderThread.Start();
            Expect.True(renderThread.Join(10000), "the render event returns");
        }
    }

    // The real plugin, with every protocol and capture call logged and every submitted
    // frame kept; the connected state can be overridden.
    internal sealed class RecordingPlugin : ICapturePlugin
    {
        private readonly ICapturePlugin plugin = NativePlugin.Instance;
        public readonly List<string> Log = new List<string>();
        public bool? Connected;

        public sealed class Submitted
        {
            public int SessionId;
            public CameraDesc[] Cameras;
            public IntPtr Context;
            public TextureBinding[] Bindings;
            public ErrorCode Result;
        }

        public readonly List<Submitted> Frames = new List<Submitted>();

        public ErrorCode CreateProtocol(ProtocolType type)
        {
            ErrorCode result = plugin.CreateProtocol(type);
            Log.Add("CreateCaptureProtocol " + result);
            return result;
        }

        public ErrorCode DestroyProtocol()
        {
            ErrorCode result = plugin.DestroyProtocol();
            Log.Add("DestroyCaptureProtocol " + result);
            return result;
        }

        public bool IsProtocolCreated { get { return plugin.IsProtocolCreated; } }

        public bool IsConnected(out ErrorCode error)
        {
            bool connected = plugin.IsConnected(out error);
            return Connected ?? connected;
        }

        public ErrorCode SetApplicationOutput(ApplicationTexts texts) { return plugin.SetApplicationOutput(texts); }

        public ErrorCode SetAudio(float[] samples, int count) { return plugin.SetAudio(samples, count); }

        public ICapture CreateCapture(out ErrorCode error)
        {
            ICapture capture = plugin.CreateCapture(out error);
            Log.Add("CreateCapture " + error);
            return capture == null ? null : new Recorded(this, capture);
        }

        public IntPtr RenderEventFunc { get { return plugin.RenderEventFunc; } }

        private sealed class Recorded : ICapture
        {
            private readonly RecordingPlugin owner;
            private readonly ICapture capture;

            public Recorded(RecordingPlugin owner, ICapture capture)
            {
                this.owner = owner;
                this.capture = capture;
            }

            public IntPtr RenderEventData { get { return capture.RenderEventData; } }
            public IntPtr ResourceContext { get { return capture.ResourceContext; } }

            public ErrorCode GetRequestedFrame(out RequestedFrame frame, List<RequestedCamera> cameras)
            {
                return capture.GetRequestedFrame(out frame, cameras);
            }

            public ErrorCode Submit(int sessionId, CameraDesc[] cameras, int cameraCount, string metadata,
                                    IntPtr context, TextureBinding[] bindings, int bindingCount)
            {
                ErrorCode result = capture.Submit(sessionId, cameras, cameraCount, metadata, context, bindings,
                                                  bindingCount);
                owner.Frames.Add(new Submitted
                {
                    SessionId = sessionId, Cameras = cameras.Take(cameraCount).ToArray(), Context = context,
                    Bindings = bindings.Take(bindingCount).ToArray(), Result = result,
                });
                return result;
            }

            public void Dispose()
            {
                capture.Dispose();
                owner.Log.Add("DestroyCapture");
            }
        }
    }

    internal static class ComponentTests
    {
        private static readonly ApplicationTexts Texts = new ApplicationTexts
        {
            engineName = "Unity", engineVersion = "2022.3", applicationName = "Game", applicationVersion = "1.0",
            graphicsApi = "Direct3D 11", sdkId = "murven-capture", sdkVersion = "0.1.0",
        };

        private static int Count(List<string> log, string entry) { return log.Count(e => e == entry); }

        private static void ComponentsShareOneProtocolThatOutlivesThem()
        {
            var plugin = new RecordingPlugin();
            var share = new ProtocolShare(plugin);
            var first = new CaptureSession(share, new FakeHost(plugin.Log, 1));
            var secondHost = new FakeHost(plugin.Log, 1);
            var second = new CaptureSession(share, secondHost);
            Expect.Equal(ErrorCode.Ok, first.Start(ProtocolType.Mock, Texts), "the first component starts");
            Expect.Equal(ErrorCode.Ok, second.Start(ProtocolType.Mock, Texts), "the second component starts");
            Expect.Equal(1, Count(plugin.Log, "CreateCaptureProtocol Ok"), "protocols created for two components");

            first.Stop();
            Expect.True(plugin.IsProtocolCreated, "the protocol after the first component stopped");
            Expect.Equal(ErrorCode.Ok, second.SubmitFrame("{}"), "the second component submits");
            secondHost.RenderFrame();
            second.Stop();
            Expect.True(plugin.IsProtocolCreated, "the protocol once no component runs");
            Expect.Equal(0, Count(plugin.Log, "DestroyCaptureProtocol Ok"), "protocols destroyed before the end");

            Expect.Equal(ErrorCode.Ok, share.TearDown(), "the teardown at quit");
            Expect.True(!plugin.IsProtocolCreated, "the protocol after the teardown");
            // Without a script reload between play sessions the same share serves the next one.
            var next = new CaptureSession(share, new FakeHost(plugin.Log, 1));
            Expect.Equal(ErrorCode.Ok, next.Start(ProtocolType.Mock, Texts), "the next session starts");
            Expect.Equal(2, Count(plugin.Log, "CreateCaptureProtocol Ok"), "protocols created in two sessions");
            next.Stop();
        }

        private static void ANewSessionAdoptsWhatAnUncleanOneLeftAndAReloadTearsItDown()
        {
            var plugin = new RecordingPlugin();
            var unclean = new CaptureSession(new ProtocolShare(plugin), new FakeHost(plugin.Log, 1));
            Expect.Equal(ErrorCode.Ok, unclean.Start(ProtocolType.Mock, Texts), "the first session starts");

            // A script reload starts every static afresh; the native protocol stays.
            var share = new ProtocolShare(plugin);
            var host = new FakeHost(plugin.Log, 1);
            var session = new CaptureSession(share, host);
            Expect.Equal(ErrorCode.Ok, session.Start(ProtocolType.Mock, Texts), "a session after the unclean one");
            Expect.Equal(1, Count(plugin.Log, "CreateCaptureProtocol ProtocolAlreadyCreated"), "the protocol adopted");
            Expect.Equal(0, host.Warnings.Count, "warnings: " + string.Join("; ", host.Warnings));
            Expect.Equal(ErrorCode.Ok, session.SubmitFrame("{}"), "a frame through the adopted protocol");

            Expect.Equal(ErrorCode.Ok, share.TearDown(), "the teardown before a reload");
            Expect.True(plugin.IsProtocolCreated, "the protocol while a component still holds it");
            session.Stop();
            Expect.True(!plugin.IsProtocolCreated, "the protocol once the last component let go");
            unclean.Stop();
        }

        private static void AProtocolThatFailedToLoadIsNotKept()
        {
            Environment.SetEnvironmentVariable("ZAM_APP_PATH", "/nonexistent/murven-component-test");
            var plugin = new RecordingPlugin();
            var share = new ProtocolShare(plugin);
            var host = new FakeHost(plugin.Log, 1);
            var session = new CaptureSession(share, host);
            Expect.Equal(ErrorCode.BridgeLoadFailed, session.Start(ProtocolType.Bridge, Texts), "a bridge that is not there");
            Expect.True(!plugin.IsProtocolCreated, "a failed protocol left in the plugin");
            Expect.Equal(0, share.Holders, "shares held after a failed start");
            Expect.True(!session.IsRunning && !plugin.Log.Contains("render events start"), "render events without a capture");
            Expect.Equal("murven-capture: CreateCaptureProtocol failed: BridgeLoadFailed", string.Join("; ", host.Warnings),
                         "what the log says");
            Expect.Equal(ErrorCode.Ok, session.Start(ProtocolType.Mock, Texts), "a later start tries again");
            session.Stop();
        }

        private static void StoppingDrainsTheQueueBeforeTheEventsStopAndTheCaptureGoes()
        {
            var plugin = new RecordingPlugin();
            var share = new ProtocolShare(plugin);
            var session = new CaptureSession(share, new FakeHost(plugin.Log, 1));
            Expect.Equal(ErrorCode.Ok, session.Start(ProtocolType.Mock, Texts), "start");
            Expect.Equal(ErrorCode.Ok, session.SubmitFrame("{}"), "a frame left in the queue");
            plugin.Log.Clear();
            session.Stop();
            Expect.Equal("last render event, render events stop, DestroyCapture", string.Join(", ", plugin.Log),
                         "the order of a stop");
            Expect.Equal(0, share.Holders, "shares held after the stop");
            Expect.Equal(ErrorCode.ProtocolNotCreated, session.SubmitFrame("{}"), "a frame after the stop");
        }

        private static void FramesFollowTheRequestedPosesWhileConnectedAndTheCamerasOtherwise()
        {
            var plugin = new RecordingPlugin();
            var host = new FakeHost(plugin.Log, 2);
            host.Textures[1] = new uint[] { 11, 12 };
            var session = new CaptureSession(new ProtocolShare(plugin), host);
            Expect.Equal(ErrorCode.Ok, session.Start(ProtocolType.Mock, Texts), "start");

            // The mock asks for three poses; two cameras can answer two of them.
            Expect.Equal(ErrorCode.Ok, session.SubmitFrame("{}"), "a frame by the request");
            var frame = plugin.Frames.Last();
            var asked = new[] { unchecked((int)0x8705C348u), 0x5C326839 };
            Expect.Equal(string.Join(",", asked), string.Join(",", frame.Cameras.Select(c => c.id)), "camera ids");
            Expect.Equal(string.Join(",", asked), string.Join(",", host.Aimed.Select(c => c.id)), "cameras aimed");
            Expect.True(frame.Cameras.All(c => c.frameIndex == host.Frame && c.lossyScale.Equals(FakeHost.Scale)),
                        "the game's frame index and scale in a requested camera");
            Expect.Equal("1:11/12", string.Join(",", frame.Bindings.Select(b => b.cameraIndex + ":" + b.colorTextureId + "/" + b.depthTextureId)),
                         "bindings");
            Expect.True(frame.Context != IntPtr.Zero, "the capture's context with bindings");

            plugin.Connected = false;
            host.Textures.Clear();
            host.Aimed.Clear();
            Expect.Equal(ErrorCode.Ok, session.SubmitFrame(""), "a frame without a connection or textures");
            frame = plugin.Frames.Last();
            Expect.Equal("100,101", string.Join(",", frame.Cameras.Select(c => c.id)), "the cameras as they are");
            Expect.Equal(0, host.Aimed.Count, "cameras aimed without a connection");
            Expect.True(frame.Bindings.Length == 0 && frame.Context == IntPtr.Zero, "no textures, no context");
            Expect.True(plugin.Frames.All(f => f.Result == ErrorCode.Ok), "every frame queued");
            host.CameraCount = 0;
            Expect.Equal(ErrorCode.Ok, session.SubmitFrame(""), "a frame without cameras");
            Expect.Equal(2, plugin.Frames.Count, "frames submitted: none without cameras");
            session.Stop();
        }

        private static void AudioCrossesThreadsInOrderAndAFullRelayDropsTheNewest()
        {
            var relay = new AudioRelay(8);
            var sent = new List<float>();
            Func<float[], int, ErrorCode> send = (samples, count) =>
            {
                sent.AddRange(samples.Take(count));
                return ErrorCode.Ok;
            };
            var audioThread = new Thread(() =>
            {
                for (int block = 0; block < 3; ++block) relay.Write(new float[] { block, block + 0.5f }, 2);
            });
            audioThread.Start();
            audioThread.Join();
            relay.Drain(send);
            relay.Write(new float[] { 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, 10);
            relay.Drain(send);
            relay.Drain(send);
            Expect.Equal("0,0.5,1,1.5,2,2.5,7,8,9,10,11,12,13,14", string.Join(",", sent), "samples sent");
            Expect.Equal(2L, relay.Dropped, "samples dropped");
        }

        public static IEnumerable<KeyValuePair<string, Action>> All()
        {
            yield return new KeyValuePair<string, Action>("components share one protocol that outlives them",
                                                          ComponentsShareOneProtocolThatOutlivesThem);
            yield return new KeyValuePair<string, Action>("a new session adopts what an unclean one left, and a reload tears it down",
                                                          ANewSessionAdoptsWhatAnUncleanOneLeftAndAReloadTearsItDown);
            yield return new KeyValuePair<string, Action>("a protocol that failed to load is not kept",
                                                          AProtocolThatFailedToLoadIsNotKept);
            yield return new KeyValuePair<string, Action>("stopping drains the queue before the events stop and the capture goes",
                                                          StoppingDrainsTheQueueBeforeTheEventsStopAndTheCaptureGoes);
            yield return new KeyValuePair<string, Action>("frames follow the requested poses while connected, the cameras otherwise",
                                                          FramesFollowTheRequestedPosesWhileConnectedAndTheCamerasOtherwise);
            yield return new KeyValuePair<string, Action>("audio crosses threads in order, and a full relay drops the newest",
                                                          AudioCrossesThreadsInOrderAndAFullRelayDropsTheNewest);
        }
    }
}
