// Murven.Capture: the plugin as the capture component sees it. The component's logic
// talks to the plugin only through ICapturePlugin, so that it can be driven and watched
// outside the engine; NativePlugin is the real one, over the exports.
using System;
using System.Collections.Generic;

namespace Murven.Capture
{
    /// <summary>The game's identification texts, sent once per capture.</summary>
    public sealed class ApplicationTexts
    {
        public string engineName = "", engineVersion = "", applicationName = "", applicationVersion = "",
                      graphicsApi = "", sdkId = "", sdkVersion = "";
    }

    /// <summary>One capture: a frame queue in the plugin and the data its render event takes.</summary>
    public interface ICapture : IDisposable
    {
        /// <summary>The render event's data pointer for this capture.</summary>
        IntPtr RenderEventData { get; }

        /// <summary>Where the graphics library registers this capture's textures.</summary>
        IntPtr ResourceContext { get; }

        ErrorCode GetRequestedFrame(out RequestedFrame frame, List<RequestedCamera> cameras);

        ErrorCode Submit(int sessionId, CameraDesc[] cameras, int cameraCount, string metadata, IntPtr context,
                         TextureBinding[] bindings, int bindingCount);
    }

    /// <summary>The process-wide side of the plugin: its one protocol and what goes through it.</summary>
    public interface ICapturePlugin
    {
        ErrorCode CreateProtocol(ProtocolType type);
        ErrorCode DestroyProtocol();
        bool IsProtocolCreated { get; }
        bool IsConnected(out ErrorCode error);
        ErrorCode SetApplicationOutput(ApplicationTexts texts);
        ErrorCode SetAudio(float[] samples, int count);

        /// <summary>Null when the capture cannot be made; <paramref name="error"/> says why.</summary>
        ICapture CreateCapture(out ErrorCode error);

        IntPtr RenderEventFunc { get; }
    }

    /// <summary>The plugin itself, through its exports.</summary>
    public sealed class NativePlugin : ICapturePlugin
    {
        public static readonly NativePlugin Instance = new NativePlugin();

        private NativePlugin() { }

        public ErrorCode CreateProtocol(ProtocolType type) { return MurvenCapture.CreateProtocol(type); }

        public ErrorCode DestroyProtocol() { return MurvenCapture.DestroyProtocol(); }

        public bool IsProtocolCreated { get { return MurvenCapture.IsProtocolCreated; } }

        public bool IsConnected(out ErrorCode error) { return MurvenCapture.IsConnected(out error); }

        public ErrorCode SetApplicationOutput(ApplicationTexts t)
        {
            return MurvenCapture.SetApplicationOutput(t.engineName, t.engineVersion, t.applicationName,
                                                      t.applicationVersion, t.graphicsApi, t.sdkId, t.sdkVersion);
        }

        public ErrorCode SetAudio(float[] samples, int count) { return MurvenCapture.SetAudio(samples, count); }

        public ICapture CreateCapture(out ErrorCode error)
        {
            CaptureHandle handle = MurvenCapture.CreateCapture(out error);
            return handle == null ? null : new NativeCapture(handle);
        }

        public IntPtr RenderEventFunc { get { return MurvenCapture.RenderEventFunc; } }

        private sealed class NativeCapture : ICapture
        {
            private readonly CaptureHandle handle;
            private readonly FrameSubmitter submitter = new FrameSubmitter();

            public NativeCapture(CaptureHandle handle) { this.handle = handle; }

            public IntPtr RenderEventData { get { return handle.DangerousGetHandle(); } }

            public IntPtr ResourceContext { get { return handle.ResourceContext; } }

            public ErrorCode GetRequestedFrame(out RequestedFrame frame, List<RequestedCamera> cameras)
            {
                return MurvenCapture.GetRequestedFrame(handle, out frame, cameras);
            }

            public ErrorCode Submit(int sessionId, CameraDesc[] cameras, int cameraCount, string metadata,
                                    IntPtr context, TextureBinding[] bindings, int bindingCount)
            {
                return submitter.Submit(handle, sessionId, cameras, cameraCount, metadata, context, bindings,
                                        bindingCount);
            }

            public void Dispose()
            {
                handle.Dispose();
                submitter.Dispose();
            }
        }
    }
}
