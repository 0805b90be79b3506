// Murven.Capture: what one capture component does, apart from the engine. The engine's
// side (cameras, command buffers, the render pipeline's callbacks, the log) is behind
// ICaptureHost; the plugin is behind the protocol share's ICapturePlugin.
using System;
using System.Collections.Generic;

namespace Murven.Capture
{
    /// <summary>The engine as one capture sees it.</summary>
    public interface ICaptureHost
    {
        /// <summary>How many cameras are chosen for capture now.</summary>
        int CameraCount { get; }

        /// <summary>The chosen camera as it is, with the current frame's index.</summary>
        CameraDesc DescribeCamera(int index);

        /// <summary>Moves the chosen camera to a pose the companion application asked for.</summary>
        void AimCamera(int index, RequestedCamera pose);

        /// <summary>The ids of the camera's textures in <paramref name="resourceContext"/>, or
        /// false when it has none registered there.</summary>
        bool TextureIds(int index, IntPtr resourceContext, out uint colorTextureId, out uint depthTextureId);

        /// <summary>From now on, issue the render event with <paramref name="data"/> once per
        /// rendered frame, after the chosen cameras have rendered.</summary>
        void StartRenderEvents(IntPtr renderEventFunc, IntPtr data);

        /// <summary>Issue the render event once more, now, whatever renders.</summary>
        void IssueRenderEventNow();

        /// <summary>Issue no more render events, and let go of what issued them.</summary>
        void StopRenderEvents();

        void Warn(string message);
    }

    /// <summary>One capture from start to stop: a share of the protocol, a capture, its
    /// render events, and one frame submitted per rendered frame.</summary>
    public sealed class CaptureSession
    {
        private readonly ProtocolShare share;
        private readonly ICapturePlugin plugin;
        private readonly ICaptureHost host;
        private readonly List<RequestedCamera> requested = new List<RequestedCamera>();
        private readonly Dictionary<string, ErrorCode> reported = new Dictionary<string, ErrorCode>();
        private ICapture capture;
        private CameraDesc[] cameras = new CameraDesc[4];
        private TextureBinding[] bindings = new TextureBinding[4];

        public CaptureSession(ProtocolShare share, ICaptureHost host)
        {
            this.share = share;
            plugin = share.Plugin;
            this.host = host;
            FollowRequestedPoses = true;
        }

        /// <summary>While connected, aim the chosen cameras as the companion application asks
        /// and describe the frame by its request; otherwise describe the cameras as they are.</summary>
        public bool FollowRequestedPoses { get; set; }

        public bool IsRunning { get { return capture != null; } }

        /// <summary>Takes a share of the protocol, creates the capture, sends the texts and
        /// starts the render events. Ok, or why nothing started.</summary>
        public ErrorCode Start(ProtocolType type, ApplicationTexts texts)
        {
            if (capture != null) return ErrorCode.Ok;
            ErrorCode result = share.Acquire(type);
            if (!Check("CreateCaptureProtocol", result)) return result;
            capture = plugin.CreateCapture(out result);
            if (!Check("CreateCapture", result) || capture == null)
            {
                capture = null;
                share.Release();
                return result;
            }
            Check("SetApplicationOutput", plugin.SetApplicationOutput(texts));
            host.StartRenderEvents(plugin.RenderEventFunc, capture.RenderEventData);
            return ErrorCode.Ok;
        }

        /// <summary>Describes this frame to the plugin; call once per rendered frame, before
        /// the cameras render. ProtocolNotCreated while the session is not running.</summary>
        public ErrorCode SubmitFrame(string metadata)
        {
            if (capture == null) return ErrorCode.ProtocolNotCreated;
            // Without a camera no render event follows, and the frame would only wait.
            int chosen = host.CameraCount;
            if (chosen <= 0) return ErrorCode.Ok;
            if (cameras.Length < chosen)
            {
                cameras = new CameraDesc[chosen];
                bindings = new TextureBinding[chosen];
            }

            int sessionId = 0;
            int count = chosen;
            RequestedFrame request;
            if (FollowRequestedPoses && Connected() &&
                Check("GetRequestedFrame", capture.GetRequestedFrame(out request, requested)) && requested.Count > 0)
            {
                // A requested pose without a camera to render it cannot be answered.
                sessionId = request.sessionId;
                count = Math.Min(chosen, requested.Count);
                for (int i = 0; i < count; ++i)
                {
                    host.AimCamera(i, requested[i]);
                    CameraDesc own = host.DescribeCamera(i);
                    cameras[i] = CameraDesc.FromRequest(requested[i], own.frameIndex, own.lossyScale);
                }
            }
            else
            {
                for (int i = 0; i < count; ++i) cameras[i] = host.DescribeCamera(i);
            }

            IntPtr context = capture.ResourceContext;
            int bound = 0;
            for (int i = 0; i < count; ++i)
            {
                uint color, depth;
                if (!host.TextureIds(i, context, out color, out depth)) continue;
                bindings[bound++] = new TextureBinding { cameraIndex = (uint)i, colorTextureId = color, depthTextureId = depth };
            }
            ErrorCode result = capture.Submit(sessionId, cameras, count, metadata,
                                              bound > 0 ? context : IntPtr.Zero, bindings, bound);
            Check("SubmitRenderFrame", result);
            return result;
        }

        /// <summary>Sends audio samples; on the script thread, like every call but the render event.</summary>
        public ErrorCode SendAudio(float[] samples, int count)
        {
            if (capture == null || count == 0) return ErrorCode.Ok;
            ErrorCode result = plugin.SetAudio(samples, count);
            Check("SetAudio", result);
            return result;
        }

        /// <summary>A last render event drains the queue before the event source goes; the
        /// capture is destroyed after it, and the share given back last.</summary>
        public void Stop()
        {
            if (capture == null) return;
            host.IssueRenderEventNow();
            host.StopRenderEvents();
            capture.Dispose();
            capture = null;
            Check("DestroyCaptureProtocol", share.Release());
        }

        private bool Connected()
        {
            ErrorCode error;
            bool connected = plugin.IsConnected(out error);
            Check("IsConnected", error);
            return connected;
        }

        // Says what failed once, not every frame: again only after the call has succeeded
        // or failed otherwise.
        private bool Check(string call, ErrorCode result)
        {
            ErrorCode last;
            bool known = reported.TryGetValue(call, out last);
            if (result != ErrorCode.Ok && (!known || last != result))
                host.Warn("murven-capture: " + call + " failed: " + result);
            reported[call] = result;
            return result == ErrorCode.Ok;
        }
    }
}
