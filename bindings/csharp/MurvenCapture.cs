// Murven.Capture: the capture plugin's C interface for game scripts.
//
// Every record below mirrors one record of murven_capture.h byte for byte (sequential
// layout, natural alignment; never Pack = 4, which would shrink the pointer records).
// Texts cross as IntPtr to NUL-terminated UTF-8 that this side allocates and frees: the
// runtime must never be left to free native memory it does not own. Native booleans are
// one byte, so every bool carries MarshalAs(UnmanagedType.U1).
//
// Threads: everything here runs on the script thread except the render event, which the
// engine runs on its render thread. The capture component (MurvenCaptureComponent) issues
// it in every render pipeline; by hand, in the built-in pipeline, from a command buffer:
//
//     var buffer = new CommandBuffer { name = "murven-capture" };
//     buffer.IssuePluginEventAndData(MurvenCapture.RenderEventFunc, 0, capture.DangerousGetHandle());
//     camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
//
// (MurvenCapture.IssueRenderEvent does the same for a buffer of your own.)
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using Microsoft.Win32.SafeHandles;
#if UNITY_5_3_OR_NEWER
using UnityEngine;
using UnityEngine.Rendering;
#endif

namespace Murven.Capture
{
    /// <summary>Mirrors ErrorCode, name for name and value for value (the tests compare it with
    /// the header's list): 0 is success; the upper 16 bits name the failing layer.</summary>
    public enum ErrorCode : uint
    {
        Ok = 0,
        ProtocolNotCreated = 0x10001,
        ProtocolAlreadyCreated = 0x10002,
        UnknownProtocolType = 0x10003,
        InvalidArgument = 0x10004,
        BridgeLoadFailed = 0x20001,
        BridgeNotLoaded = 0x20002,
        BridgeDeviceInitFailed = 0x20003,
        GraphicsInterfaceMissing = 0x20004,
        GraphicsNotInitialized = 0x20005,
        UnsupportedRenderer = 0x20006,
        ConnectionStateReadFailed = 0x20008,
        ApplicationOutputWriteFailed = 0x20009,
        AudioWriteFailed = 0x2000A,
        RequestedFrameReadFailed = 0x2000B,
        FrameWriteFailed = 0x2000C,
        TextureUnavailable = 0x2000D,
        TextureWriteFailed = 0x2000E,
        PublishFailed = 0x2000F,
        MockNotLoaded = 0x30001,
        FrameEnqueueFailed = 0xA0002,
    }

    /// <summary>The protocol types CreateCaptureProtocol accepts.</summary>
    public enum ProtocolType : int
    {
        Bridge = 0,
        Mock = 1,
    }

    /// <summary>Mirrors TextureKind.</summary>
    public enum TextureKind : int
    {
        Color = 0,
        Depth = 1,
    }

    /// <summary>Three floats, as float[3] in the native records.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Float3
    {
        public float x, y, z;

        public Float3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
#if UNITY_5_3_OR_NEWER
        public static Float3 From(Vector3 v) { return new Float3(v.x, v.y, v.z); }
#endif
    }

    /// <summary>Four floats, as float[4] in the native records (a rotation: x, y, z, w).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Float4
    {
        public float x, y, z, w;

        public Float4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }
#if UNITY_5_3_OR_NEWER
        public static Float4 From(Quaternion q) { return new Float4(q.x, q.y, q.z, q.w); }
#endif
    }

    /// <summary>Sixteen floats in the order the game supplies them, as float[16] natively;
    /// the plugin passes them on without reordering.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Float4x4
    {
        public float m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15;

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m0; case 1: return m1; case 2: return m2; case 3: return m3;
                    case 4: return m4; case 5: return m5; case 6: return m6; case 7: return m7;
                    case 8: return m8; case 9: return m9; case 10: return m10; case 11: return m11;
                    case 12: return m12; case 13: return m13; case 14: return m14; case 15: return m15;
                    default: throw new ArgumentOutOfRangeException("index");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m0 = value; break; case 1: m1 = value; break; case 2: m2 = value; break;
                    case 3: m3 = value; break; case 4: m4 = value; break; case 5: m5 = value; break;
                    case 6: m6 = value; break; case 7: m7 = value; break; case 8: m8 = value; break;
                    case 9: m9 = value; break; case 10: m10 = value; break; case 11: m11 = value; break;
                    case 12: m12 = value; break; case 13: m13 = value; break; case 14: m14 = value; break;
                    case 15: m15 = value; break;
                    default: throw new ArgumentOutOfRangeException("index");
                }
            }
        }
#if UNITY_5_3_OR_NEWER
        /// <summary>Unity's matrix in its own memory order (column by column).</summary>
        public static Float4x4 From(Matrix4x4 m)
        {
            var result = new Float4x4();
            for (int i = 0; i < 16; ++i) result[i] = m[i];
            return result;
        }
#endif
    }

    /// <summary>Mirrors CameraDesc (144 bytes): one camera of a submitted frame.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct CameraDesc
    {
        public int id;
        public int frameIndex;
        public int width;
        public int height;
        public int projectionType;
        public Float4x4 projectionMatrix;
        public float nearClipPlane;
        public float farClipPlane;
        public float verticalFov;
        public float orthographicSize;
        public Float3 positionLocal;
        public Float4 rotationLocal;
        public Float3 lossyScale;
        public int depthEncodingType;

        /// <summary>A camera aimed as requested, with the game's frame counter and scale.</summary>
        public static CameraDesc FromRequest(RequestedCamera r, int frameIndex, Float3 lossyScale)
        {
            return new CameraDesc
            {
                id = r.id, frameIndex = frameIndex, width = r.width, height = r.height,
                projectionType = r.projectionType, projectionMatrix = r.projectionMatrix,
                nearClipPlane = r.nearClipPlane, farClipPlane = r.farClipPlane, verticalFov = r.verticalFov,
                orthographicSize = r.orthographicSize, positionLocal = r.positionLocal,
                rotationLocal = r.rotationLocal, lossyScale = lossyScale, depthEncodingType = r.depthEncodingType,
            };
        }
    }

    /// <summary>Mirrors RequestedCamera (132 bytes): a pose the companion application asks for.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct RequestedCamera
    {
        public int id;
        public int frameIndex;
        public int width;
        public int height;
        public int projectionType;
        public Float4x4 projectionMatrix;
        public float nearClipPlane;
        public float farClipPlane;
        public float verticalFov;
        public float orthographicSize;
        public Float3 positionLocal;
        public Float4 rotationLocal;
        public int depthEncodingType;
    }

    /// <summary>Mirrors RequestedFrame (32 bytes). <c>cameras</c> points into storage the
    /// capture owns, valid until the next GetRequestedFrame on it or its destruction.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct RequestedFrame
    {
        public int sessionId;
        public int targetFrameRate;
        public int frameBufferLength;
        public IntPtr cameras;
        public int cameraCount;
    }

    /// <summary>Mirrors ApplicationOutput (56 bytes): seven NUL-terminated UTF-8 texts.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct ApplicationOutput
    {
        public IntPtr engineName;
        public IntPtr engineVersion;
        public IntPtr applicationName;
        public IntPtr applicationVersion;
        public IntPtr graphicsApi;
        public IntPtr sdkId;
        public IntPtr sdkVersion;
    }

    /// <summary>Mirrors TextureBinding (12 bytes): a camera's textures by id in the frame's context.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct TextureBinding
    {
        public uint cameraIndex;
        public uint colorTextureId;
        public uint depthTextureId;
    }

    /// <summary>Mirrors RenderFrame (56 bytes). Everything is copied by SubmitRenderFrame except
    /// <c>context</c>, which must outlive the queued frame.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderFrame
    {
        public int sessionId;
        public IntPtr cameras;
        public int cameraCount;
        public IntPtr metadata;
        public IntPtr context;
        public IntPtr bindings;
        public uint bindingCount;
    }

    /// <summary>The fourteen exports, as they are. Prefer <see cref="MurvenCapture"/>.</summary>
    public static class NativeMethods
    {
        /// <summary>murven-capture.dll on Windows, libmurven-capture.so elsewhere.</summary>
        public const string Library = "murven-capture";

        // The engine's own two entry points stay out of scripts' reach: a script that
        // called UnityPluginLoad would replace the registry the engine handed over.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void UnityPluginLoad(IntPtr unityInterfaces);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void UnityRenderingExtEvent(int eventType, IntPtr data);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ErrorCode CreateCaptureProtocol(int protocolType);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ErrorCode DestroyCaptureProtocol();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool IsCaptureProtocolCreated();

        /// <summary>Writes <paramref name="error"/> only on failure: set it to Ok first.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool IsConnected(ref ErrorCode error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ErrorCode SetApplicationOutput([In] ref ApplicationOutput output);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ErrorCode SetAudio([In] float[] samples, uint sampleCount);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "SetAudio")]
        public static extern ErrorCode SetAudio(IntPtr samples, uint sampleCount);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ErrorCode GetRequestedFrame(IntPtr capture, ref RequestedFrame frame);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr CreateCapture(ref ErrorCode error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void DestroyCapture(IntPtr capture);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr GetResourceContext(IntPtr capture);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ErrorCode SubmitRenderFrame(IntPtr capture, [In] ref RenderFrame frame);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr GetRenderEventFunc();
    }

    /// <summary>A capture: destroyed by Dispose, or by the finalizer if it is forgotten.
    /// Destroying waits (briefly, bounded) for the render thread to finish with it, so
    /// never dispose it on the render thread.</summary>
    public sealed class CaptureHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        private CaptureHandle() : base(true) { }

        internal CaptureHandle(IntPtr capture) : base(true) { SetHandle(capture); }

        /// <summary>The capture's resource context, for the graphics library to register textures in.</summary>
        public IntPtr ResourceContext
        {
            get { return NativeMethods.GetResourceContext(handle); }
        }

        protected override bool ReleaseHandle()
        {
            NativeMethods.DestroyCapture(handle);
            return true;
        }
    }

    /// <summary>A NUL-terminated UTF-8 copy of a text in native memory, freed by Dispose.
    /// <see cref="Set"/> reuses the buffer while the text fits.</summary>
    public sealed class Utf8Text : IDisposable
    {
        private IntPtr buffer;
        private int capacity;
        private byte[] scratch = new byte[0];

        public Utf8Text(string text) { Set(text); }

        public IntPtr Pointer { get { return buffer; } }

        public void Set(string text)
        {
            if (text == null) throw new ArgumentNullException("text");
            int length = Encoding.UTF8.GetByteCount(text);
            if (scratch.Length < length + 1) scratch = new byte[length + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, scratch, 0);
            scratch[length] = 0;
            if (capacity < length + 1)
            {
                Free();
                buffer = Marshal.AllocHGlobal(length + 1);
                capacity = length + 1;
            }
            Marshal.Copy(scratch, 0, buffer, length + 1);
        }

        /// <summary>The NUL-terminated UTF-8 text at <paramref name="text"/>, or null for IntPtr.Zero.</summary>
        public static string Read(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        public void Dispose()
        {
            Free();
            GC.SuppressFinalize(this);
        }

        ~Utf8Text() { Free(); }

        private void Free()
        {
            if (buffer != IntPtr.Zero) Marshal.FreeHGlobal(buffer);
            buffer = IntPtr.Zero;
            capacity = 0;
        }
    }

    /// <summary>The plugin for game scripts: results are ErrorCode values, never exceptions
    /// from the native side.</summary>
    public static class MurvenCapture
    {
        private static readonly int RequestedCameraSize = Marshal.SizeOf(typeof(RequestedCamera));

        /// <summary>The render event, for CommandBuffer.IssuePluginEventAndData with a capture as data.</summary>
        public static IntPtr RenderEventFunc
        {
            get { return NativeMethods.GetRenderEventFunc(); }
        }

        public static ErrorCode CreateProtocol(ProtocolType type) { return NativeMethods.CreateCaptureProtocol((int)type); }

        public static ErrorCode DestroyProtocol() { return NativeMethods.DestroyCaptureProtocol(); }

        public static bool IsProtocolCreated { get { return NativeMethods.IsCaptureProtocolCreated(); } }

        /// <summary>False with <paramref name="error"/> Ok means connected-state false; any other error is a failure.</summary>
        public static bool IsConnected(out ErrorCode error)
        {
            error = ErrorCode.Ok;
            return NativeMethods.IsConnected(ref error);
        }

        /// <summary>Null when the capture cannot be made; <paramref name="error"/> says why.</summary>
        public static CaptureHandle CreateCapture(out ErrorCode error)
        {
            error = ErrorCode.Ok;
            IntPtr capture = NativeMethods.CreateCapture(ref error);
            return capture == IntPtr.Zero ? null : new CaptureHandle(capture);
        }

        public static ErrorCode SetApplicationOutput(string engineName, string engineVersion, string applicationName,
                                                     string applicationVersion, string graphicsApi, string sdkId,
                                                     string sdkVersion)
        {
            using (var t0 = new Utf8Text(engineName))
            using (var t1 = new Utf8Text(engineVersion))
            using (var t2 = new Utf8Text(applicationName))
            using (var t3 = new Utf8Text(applicationVersion))
            using (var t4 = new Utf8Text(graphicsApi))
            using (var t5 = new Utf8Text(sdkId))
            using (var t6 = new Utf8Text(sdkVersion))
            {
                var output = new ApplicationOutput
                {
                    engineName = t0.Pointer, engineVersion = t1.Pointer, applicationName = t2.Pointer,
                    applicationVersion = t3.Pointer, graphicsApi = t4.Pointer, sdkId = t5.Pointer,
                    sdkVersion = t6.Pointer,
                };
                return NativeMethods.SetApplicationOutput(ref output);
            }
        }

        /// <summary>The first <paramref name="count"/> samples of <paramref name="samples"/>.</summary>
        public static ErrorCode SetAudio(float[] samples, int count)
        {
            if (samples == null) throw new ArgumentNullException("samples");
            if (count < 0 || count > samples.Length) throw new ArgumentOutOfRangeException("count");
            return NativeMethods.SetAudio(samples, (uint)count);
        }

        /// <summary>Fills <paramref name="cameras"/> with copies of the requested cameras.</summary>
        public static ErrorCode GetRequestedFrame(CaptureHandle capture, out RequestedFrame frame,
                                                  List<RequestedCamera> cameras)
        {
            if (capture == null) throw new ArgumentNullException("capture");
            if (cameras == null) throw new ArgumentNullException("cameras");
            frame = new RequestedFrame();
            ErrorCode result = NativeMethods.GetRequestedFrame(capture.DangerousGetHandle(), ref frame);
            if (result != ErrorCode.Ok) return result;
            cameras.Clear();
            for (int i = 0; i < frame.cameraCount; ++i)
            {
                IntPtr at = new IntPtr(frame.cameras.ToInt64() + (long)i * RequestedCameraSize);
                cameras.Add((RequestedCamera)Marshal.PtrToStructure(at, typeof(RequestedCamera)));
            }
            return result;
        }

#if UNITY_5_3_OR_NEWER
        /// <summary>Queues the render event for <paramref name="capture"/> in <paramref name="buffer"/>.</summary>
        public static void IssueRenderEvent(CommandBuffer buffer, CaptureHandle capture)
        {
            buffer.IssuePluginEventAndData(RenderEventFunc, 0, capture.DangerousGetHandle());
        }
#endif
    }

    /// <summary>Describes frames to the plugin. Keeps its metadata buffer between frames, so
    /// a steady frame allocates nothing; one per capture, used on the script thread.</summary>
    public sealed class FrameSubmitter : IDisposable
    {
        private readonly Utf8Text metadata = new Utf8Text("");

        /// <summary>Copies the first counts of both arrays and the metadata into the capture's
        /// queue. <paramref name="context"/> is the resource context the binding ids refer
        /// to (usually the capture's own); it may be IntPtr.Zero when there are no bindings.</summary>
        public ErrorCode Submit(CaptureHandle capture, int sessionId, CameraDesc[] cameras, int cameraCount,
                                string metadataText, IntPtr context, TextureBinding[] bindings, int bindingCount)
        {
            if (capture == null) throw new ArgumentNullException("capture");
            if (cameraCount < 0 || cameraCount > (cameras == null ? 0 : cameras.Length))
                throw new ArgumentOutOfRangeException("cameraCount");
            if (bindingCount < 0 || bindingCount > (bindings == null ? 0 : bindings.Length))
                throw new ArgumentOutOfRangeException("bindingCount");
            metadata.Set(metadataText ?? "");
            GCHandle pinnedCameras = GCHandle.Alloc(cameras, GCHandleType.Pinned);
            GCHandle pinnedBindings = GCHandle.Alloc(bindings, GCHandleType.Pinned);
            try
            {
                var frame = new RenderFrame
                {
                    sessionId = sessionId,
                    cameras = cameras == null ? IntPtr.Zero : pinnedCameras.AddrOfPinnedObject(),
                    cameraCount = cameraCount,
                    metadata = metadata.Pointer,
                    context = context,
                    bindings = bindings == null ? IntPtr.Zero : pinnedBindings.AddrOfPinnedObject(),
                    bindingCount = (uint)bindingCount,
                };
                return NativeMethods.SubmitRenderFrame(capture.DangerousGetHandle(), ref frame);
            }
            finally
            {
                pinnedCameras.Free();
                pinnedBindings.Free();
            }
        }

        public void Dispose() { metadata.Dispose(); }
    }
}
