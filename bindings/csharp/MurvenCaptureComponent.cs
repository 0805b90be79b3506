// Murven.Capture: the capture component. Add it to a GameObject and it streams the
// chosen cameras (the main camera when none are chosen) to the companion application:
// one frame described per rendered frame, the render event after the cameras, the
// identification texts once, and the audio heard by an AudioListener on the same
// GameObject. The logic lives in CaptureSession and ProtocolShare; this class only
// ties them to the engine's messages.
#if UNITY_5_3_OR_NEWER
using System;
using UnityEngine;

namespace Murven.Capture
{
    /// <summary>The ids under which the graphics library registered a camera's colour and
    /// depth textures in <paramref name="resourceContext"/>; false when it has none there.</summary>
    public delegate bool TextureIdSource(Camera camera, IntPtr resourceContext, out uint colorTextureId,
                                         out uint depthTextureId);

    [DisallowMultipleComponent]
    [AddComponentMenu("Rendering/Murven Capture")]
    public sealed class MurvenCaptureComponent : MonoBehaviour
    {
        private const string SdkId = "murven-capture";
        private const string SdkVersion = "0.1.0";
        // A quarter of a second of stereo at 48 kHz between two frames is plenty.
        private const int AudioCapacity = 24000;

        [Tooltip("Bridge streams to the ZAM App; Mock answers from canned data, without it.")]
        public ProtocolType protocol = ProtocolType.Bridge;

        [Tooltip("The cameras to capture, in the order the application's requested poses are given to them. Empty: the main camera.")]
        public Camera[] cameras = new Camera[0];

        [Tooltip("While connected, aim the cameras at the poses the application asks for.")]
        public bool followRequestedPoses = true;

        [Tooltip("Send what an AudioListener on this GameObject hears.")]
        public bool relayAudio = true;

        [Tooltip("Free-form text sent with every frame.")]
        public string metadata = "";

        /// <summary>Set by the graphics library's scripts; without it frames carry no textures.</summary>
        [NonSerialized]
        public TextureIdSource textureIds;

        private AudioRelay audio;
        private UnityCaptureHost host;
        private CaptureSession session;
        private Func<float[], int, ErrorCode> sendAudio;
        private static bool watchingTheEnd;

        /// <summary>Whether the capture runs; when not, the log says why.</summary>
        public bool IsCapturing { get { return session != null && session.IsRunning; } }

        private void OnEnable()
        {
            WatchTheEnd();
            if (audio == null) audio = new AudioRelay(AudioCapacity);
            host = new UnityCaptureHost(this);
            host.Refresh();
            session = new CaptureSession(ProtocolShare.Process, host) { FollowRequestedPoses = followRequestedPoses };
            sendAudio = session.SendAudio;
            session.Start(protocol, new ApplicationTexts
            {
                engineName = "Unity", engineVersion = Application.unityVersion,
                applicationName = Application.productName, applicationVersion = Application.version,
                graphicsApi = SystemInfo.graphicsDeviceVersion, sdkId = SdkId, sdkVersion = SdkVersion,
            });
        }

        private void LateUpdate()
        {
            if (!IsCapturing) return;
            host.Refresh();
            session.FollowRequestedPoses = followRequestedPoses;
            session.SubmitFrame(metadata ?? "");
            audio.Drain(sendAudio);
        }

        private void OnDisable()
        {
            if (session != null) session.Stop();
            session = null;
        }

        // On the audio thread.
        private void OnAudioFilterRead(float[] data, int channels)
        {
            AudioRelay relay = audio;
            if (relayAudio && relay != null) relay.Write(data, data.Length);
        }

        // The editor keeps the native plugin, and so its protocol, across play sessions and
        // script reloads: both ends give it up, once the last component has let go.
        private static void WatchTheEnd()
        {
            if (watchingTheEnd) return;
            watchingTheEnd = true;
            Application.quitting += TearDown;
#if UNITY_EDITOR
            UnityEditor.AssemblyReloadEvents.beforeAssemblyReload += TearDown;
#endif
        }

        private static void TearDown()
        {
            ErrorCode result = ProtocolShare.Process.TearDown();
            if (result != ErrorCode.Ok) Debug.LogWarning("murven-capture: DestroyCaptureProtocol failed: " + result);
        }
    }
}
#endif
