// Tests of the C# declarations against the real plugin library, under Mono. The layout
// probe library reports the native layouts and reads what C# wrote, so that a field
// declared in the wrong place cannot pass by reading back its own mistake.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using Murven.Capture;

namespace Murven.Capture.Tests
{
    internal sealed class TestFailure : Exception
    {
        public TestFailure(string message) : base(message) { }
    }

    internal static class Expect
    {
        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new TestFailure(what + ": expected " + expected + ", got " + actual);
        }

        public static void True(bool condition, string what)
        {
            if (!condition) throw new TestFailure(what);
        }
    }

    internal static class Probe
    {
        private const string Library = "murven-layout-probe";

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int MurvenProbeSizeOf(string record);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int MurvenProbeFieldCount(string record);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern IntPtr MurvenProbeFieldName(string record, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int MurvenProbeOffsetOf(string record, string field);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int MurvenProbeFieldSize(string record, string field);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int MurvenProbeDescribe(string record, IntPtr value, byte[] output, int capacity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int MurvenProbeErrorCodeCount();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern IntPtr MurvenProbeErrorCodeName(int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint MurvenProbeErrorCodeValue(int index);

        public static string ErrorCodeName(int index)
        {
            return Utf8Text.Read(MurvenProbeErrorCodeName(index));
        }

        public static string FieldName(string record, int index)
        {
            return Utf8Text.Read(MurvenProbeFieldName(record, index));
        }

        public static string Describe(string record, IntPtr value)
        {
            var output = new byte[8192];
            int length = MurvenProbeDescribe(record, value, output, output.Length);
            if (length < 0) throw new TestFailure("the probe cannot describe " + record);
            return Encoding.UTF8.GetString(output, 0, length);
        }
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void RenderEvent(int eventId, IntPtr data);

    internal static class Program
    {
        // Each C# record and the native record it mirrors.
        private static readonly Type[] Records =
        {
            typeof(CameraDesc), typeof(RequestedCamera), typeof(RequestedFrame), typeof(ApplicationOutput),
            typeof(TextureBinding), typeof(RenderFrame),
        };

        private static readonly string[] Exports =
        {
            "UnityPluginLoad", "UnityRenderingExtEvent", "CreateCaptureProtocol", "DestroyCaptureProtocol",
            "IsCaptureProtocolCreated", "IsConnected", "SetApplicationOutput", "SetAudio", "GetRequestedFrame",
            "CreateCapture", "DestroyCapture", "GetResourceContext", "SubmitRenderFrame", "GetRenderEventFunc",
        };

        private static FieldInfo[] FieldsOf(Type type)
        {
            return type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance);
        }

        private static void RecordsHaveTheNativeLayout()
        {
            foreach (Type type in Records)
            {
                string name = type.Name;
                Expect.Equal(Probe.MurvenProbeSizeOf(name), Marshal.SizeOf(type), name + " size");
                FieldInfo[] fields = FieldsOf(type);
                Expect.Equal(Probe.MurvenProbeFieldCount(name), fields.Length, name + " field count");
                for (int i = 0; i < fields.Length; ++i)
                {
                    string nativeName = Probe.FieldName(name, i);
                    Expect.True(fields.Any(f => f.Name == nativeName), name + " lacks the native field " + nativeName);
                }
                foreach (FieldInfo field in fields)
                {
                    string what = name + "." + field.Name;
                    Expect.Equal(Probe.MurvenProbeOffsetOf(name, field.Name),
                                 Marshal.OffsetOf(type, field.Name).ToInt32(), what + " offset");
                    Expect.Equal(Probe.MurvenProbeFieldSize(name, field.Name), Marshal.SizeOf(field.FieldType),
                                 what + " size");
                }
            }
            Expect.Equal(Probe.MurvenProbeSizeOf("ErrorCode"), Marshal.SizeOf(Enum.GetUnderlyingType(typeof(ErrorCode))),
                         "ErrorCode size");
            Expect.Equal(Probe.MurvenProbeSizeOf("TextureKind"),
                         Marshal.SizeOf(Enum.GetUnderlyingType(typeof(TextureKind))), "TextureKind size");
        }

        // The header's list is the truth: every name with its value, and nothing more.
        private static void ErrorCodesAreTheHeadersList()
        {
            var header = new List<string>();
            for (int i = 0; i < Probe.MurvenProbeErrorCodeCount(); ++i)
                header.Add(Probe.ErrorCodeName(i) + "=0x" + Probe.MurvenProbeErrorCodeValue(i).ToString("X"));
            Expect.True(header.Count > 1, "the probe lists the header's codes");
            var csharp = Enum.GetNames(typeof(ErrorCode))
                .Select(name => name + "=0x" + ((uint)Enum.Parse(typeof(ErrorCode), name)).ToString("X")).ToList();
            Expect.Equal("", string.Join(", ", header.Except(csharp)), "header codes the C# enum lacks or numbers otherwise");
            Expect.Equal("", string.Join(", ", csharp.Except(header)), "C# codes the header lacks");
        }

        // Every scalar gets its own value, so a field read from another field's place shows.
        private static object Filled(Type type, ref int counter)
        {
            object record = Activator.CreateInstance(type);
            foreach (FieldInfo field in FieldsOf(type))
            {
                object value;
                Type t = field.FieldType;
                if (t == typeof(int)) value = -1000 - ++counter;
                else if (t == typeof(uint)) value = (uint)(3000000000u + ++counter);
                else if (t == typeof(float)) value = ++counter + 0.25f;
                else if (t == typeof(IntPtr)) value = new IntPtr(0x10000000L * ++counter + 8);
                else value = Filled(t, ref counter);
                field.SetValue(record, value);
            }
            return record;
        }

        private static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }

        // The same text the probe makes, from the C# side's own field values.
        private static string Described(object value)
        {
            Type t = value.GetType();
            if (t == typeof(int) || t == typeof(uint)) return value.ToString();
            if (t == typeof(float)) return Bits((float)value).ToString();
            if (t == typeof(IntPtr)) return ((ulong)((IntPtr)value).ToInt64()).ToString();
            return "[" + string.Join(",", FieldsOf(t).Select(f => Described(f.GetValue(value)))) + "]";
        }

        private static void NativeReadsEveryFieldCSharpWrote()
        {
            foreach (Type type in Records)
            {
                int counter = 0;
                object record = Filled(type, ref counter);
                var parts = new List<string>();
                for (int i = 0; i < Probe.MurvenProbeFieldCount(type.Name); ++i)
                {
                    string name = Probe.FieldName(type.Name, i);
                    parts.Add(name + "=" + Described(type.GetField(name).GetValue(record)));
                }
                IntPtr memory = Marshal.AllocHGlobal(Marshal.SizeOf(type));
                try
                {
                    Marshal.StructureToPtr(record, memory, false);
                    Expect.Equal(string.Join(";", parts), Probe.Describe(type.Name, memory), type.Name);
                }
                finally
                {
                    Marshal.FreeHGlobal(memory);
                }
            }
        }

        private static void TextsCrossAsNulTerminatedUtf8()
        {
            string[] texts = { "", "plain", "caf\u00e9 \u20ac \U0001F600", "Direct3D 11" };
            using (var text = new Utf8Text("a much longer text than the ones that follow it"))
            {
                foreach (string s in texts)
                {
                    text.Set(s);
                    string hex = string.Concat(Encoding.UTF8.GetBytes(s).Select(b => b.ToString("x2")));
                    Expect.Equal(hex, Probe.Describe("text", text.Pointer), "UTF-8 bytes of \"" + s + "\"");
                    Expect.Equal(s, Utf8Text.Read(text.Pointer), "read back");
                }
            }
            Expect.Equal<string>(null, Utf8Text.Read(IntPtr.Zero), "null text");
        }

        // Every import, the ones scripts cannot reach included.
        private static IEnumerable<MethodInfo> Imports()
        {
            return typeof(NativeMethods).GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static)
                .Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0);
        }

        // Only the engine calls these.
        private static readonly string[] EngineEntryPoints = { "UnityPluginLoad", "UnityRenderingExtEvent" };

        private static void CallAsTheEngine(string entryPoint, params object[] arguments)
        {
            Imports().Single(m => m.Name == entryPoint).Invoke(null, arguments);
        }

        private static bool IsU1(ICustomAttributeProvider target)
        {
            var marshal = target.GetCustomAttributes(typeof(MarshalAsAttribute), false);
            return marshal.Length == 1 && ((MarshalAsAttribute)marshal[0]).Value == UnmanagedType.U1;
        }

        private static void ImportsAreTheFourteenCdeclExportsWithOneByteBools()
        {
            var entryPoints = new HashSet<string>();
            foreach (MethodInfo method in Imports())
            {
                var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
                Expect.Equal(CallingConvention.Cdecl, import.CallingConvention, method.Name + " calling convention");
                Expect.Equal(NativeMethods.Library, import.Value, method.Name + " library");
                entryPoints.Add(import.EntryPoint ?? method.Name);
                if (method.ReturnType == typeof(bool))
                    Expect.True(IsU1(method.ReturnParameter), method.Name + " returns a bool without U1");
                foreach (ParameterInfo parameter in method.GetParameters())
                    if (parameter.ParameterType == typeof(bool) || parameter.ParameterType == typeof(bool).MakeByRefType())
                        Expect.True(IsU1(parameter), method.Name + "(" + parameter.Name + ") is a bool without U1");
            }
            Expect.Equal(string.Join(",", Exports.OrderBy(n => n)), string.Join(",", entryPoints.OrderBy(n => n)),
                         "entry points");
            // Scripts reach every import but the two the engine calls.
            foreach (MethodInfo method in Imports())
                Expect.Equal(!EngineEntryPoints.Contains(method.Name), method.IsPublic, method.Name + " is public");
            foreach (Type type in typeof(NativeMethods).Assembly.GetTypes())
                foreach (FieldInfo field in FieldsOf(type))
                    if (field.FieldType == typeof(bool) && type.IsValueType)
                        Expect.True(IsU1(field), type.Name + "." + field.Name + " is a bool without U1");
        }

        private static void WithoutAProtocolEveryCallSaysSo()
        {
            Expect.Equal(ErrorCode.Ok, MurvenCapture.DestroyProtocol(), "DestroyCaptureProtocol without a protocol");
            ErrorCode error;
            Expect.True(MurvenCapture.CreateCapture(out error) == null, "a capture without a protocol");
            Expect.Equal(ErrorCode.ProtocolNotCreated, error, "CreateCapture");
            Expect.True(!MurvenCapture.IsConnected(out error), "connected without a protocol");
            Expect.Equal(ErrorCode.ProtocolNotCreated, error, "IsConnected");
            var frame = new RequestedFrame();
            Expect.Equal(ErrorCode.ProtocolNotCreated, NativeMethods.GetRequestedFrame(IntPtr.Zero, ref frame),
                         "GetRequestedFrame");
            Expect.Equal(ErrorCode.ProtocolNotCreated, MurvenCapture.SetAudio(new float[4], 4), "SetAudio");
            Expect.Equal(ErrorCode.ProtocolNotCreated, MurvenCapture.SetApplicationOutput("a", "b", "c", "d", "e", "f", "g"),
                         "SetApplicationOutput");
            foreach (int type in new[] { 2, -1, 1000 })
            {
                Expect.Equal(ErrorCode.UnknownProtocolType, NativeMethods.CreateCaptureProtocol(type), "type " + type);
                Expect.True(!MurvenCapture.IsProtocolCreated, "a protocol of type " + type);
            }
        }

        private static readonly RequestedCamera[] MockCameras =
        {
            MockCamera(unchecked((int)0x8705C348u), -2.33f, -13.33f, 4f, new Float3(5f, 5.59f, -5.86f),
                       new Float4(0.16f, -0.38f, 0.07f, 0.91f)),
            MockCamera(0x5C326839, -2.33f, -13.33f, 4f, new Float3(-0.22f, 5.35f, -7.74f), new Float4(0.17f, 0f, 0f, 0.98f)),
            MockCamera(unchecked((int)0xC0F9AEA3u), -2.25f, -12.52f, 3.85f, new Float3(-5.47f, 5.57f, -5.71f),
                       new Float4(0.16f, 0.38f, -0.07f, 0.91f)),
        };

        private static RequestedCamera MockCamera(int id, float m10, float m11, float near, Float3 position, Float4 rotation)
        {
            var matrix = new Float4x4 { m0 = 5.46f, m5 = 2.14f, m10 = m10, m11 = m11, m14 = -1f };
            return new RequestedCamera
            {
                id = id, frameIndex = 0, width = 1024, height = 1024, projectionType = 0, projectionMatrix = matrix,
                nearClipPlane = near, farClipPlane = 10f, verticalFov = 50f, orthographicSize = 5f,
                positionLocal = position, rotationLocal = rotation, depthEncodingType = 0,
            };
        }

        private static void ExpectCamera(RequestedCamera want, RequestedCamera got, string what)
        {
            Expect.Equal(want.id, got.id, what + ".id");
            Expect.Equal(want.frameIndex, got.frameIndex, what + ".frameIndex");
            Expect.Equal(want.width, got.width, what + ".width");
            Expect.Equal(want.height, got.height, what + ".height");
            Expect.Equal(want.projectionType, got.projectionType, what + ".projectionType");
            for (int i = 0; i < 16; ++i)
                Expect.Equal(want.projectionMatrix[i], got.projectionMatrix[i], what + ".projectionMatrix[" + i + "]");
            Expect.Equal(want.nearClipPlane, got.nearClipPlane, what + ".nearClipPlane");
            Expect.Equal(want.farClipPlane, got.farClipPlane, what + ".farClipPlane");
            Expect.Equal(want.verticalFov, got.verticalFov, what + ".verticalFov");
            Expect.Equal(want.orthographicSize, got.orthographicSize, what + ".orthographicSize");
            Expect.Equal(want.positionLocal, got.positionLocal, what + ".positionLocal");
            Expect.Equal(want.rotationLocal, got.rotationLocal, what + ".rotationLocal");
            Expect.Equal(want.depthEncodingType, got.depthEncodingType, what + ".depthEncodingType");
        }

        private static void MockPipelineRunsThroughTheExports()
        {
            CallAsTheEngine("UnityPluginLoad", IntPtr.Zero);
            CallAsTheEngine("UnityRenderingExtEvent", 0, IntPtr.Zero);
            Expect.Equal(ErrorCode.Ok, MurvenCapture.CreateProtocol(ProtocolType.Mock), "CreateCaptureProtocol(1)");
            Expect.Equal(ErrorCode.ProtocolAlreadyCreated, MurvenCapture.CreateProtocol(ProtocolType.Mock), "a second");
            Expect.True(MurvenCapture.IsProtocolCreated, "the first protocol stays");

            // IsConnected leaves the error untouched on success.
            ErrorCode untouched = ErrorCode.PublishFailed;
            Expect.True(NativeMethods.IsConnected(ref untouched), "the mock is connected");
            Expect.Equal(ErrorCode.PublishFailed, untouched, "IsConnected's error on success");

            var frame = new RequestedFrame();
            Expect.Equal(ErrorCode.InvalidArgument, NativeMethods.GetRequestedFrame(IntPtr.Zero, ref frame),
                         "GetRequestedFrame for a null capture");
            var empty = new RenderFrame { metadata = IntPtr.Zero };
            Expect.Equal(ErrorCode.InvalidArgument, NativeMethods.SubmitRenderFrame(IntPtr.Zero, ref empty),
                         "SubmitRenderFrame for a null capture");

            ErrorCode error;
            using (CaptureHandle capture = MurvenCapture.CreateCapture(out error))
            using (var submitter = new FrameSubmitter())
            {
                Expect.Equal(ErrorCode.Ok, error, "CreateCapture");
                Expect.True(capture != null, "a capture");
                IntPtr context = capture.ResourceContext;
                Expect.True(context != IntPtr.Zero && context != capture.DangerousGetHandle(),
                            "the context lives apart from the opaque handle");
                Expect.True(capture.ResourceContext == context, "the context keeps its address");
                Expect.Equal(ErrorCode.Ok, MurvenCapture.SetApplicationOutput("Unity", "2022.3", "Game", "1.0",
                                                                               "Direct3D 11", "murven", "0.1"),
                             "SetApplicationOutput");
                Expect.Equal(ErrorCode.Ok, MurvenCapture.SetAudio(new float[960], 960), "SetAudio");

                var cameras = new List<RequestedCamera>();
                Expect.Equal(ErrorCode.Ok, MurvenCapture.GetRequestedFrame(capture, out frame, cameras), "GetRequestedFrame");
                Expect.Equal(0, frame.sessionId, "sessionId");
                Expect.Equal(60, frame.targetFrameRate, "targetFrameRate");
                Expect.Equal(0, frame.frameBufferLength, "frameBufferLength");
                Expect.Equal(3, frame.cameraCount, "cameraCount");
                Expect.Equal(3, cameras.Count, "cameras copied");
                for (int i = 0; i < 3; ++i) ExpectCamera(MockCameras[i], cameras[i], "camera " + i);
                Expect.True(cameras[0].id < 0, "camera 0's id reads as negative");
                IntPtr storage = frame.cameras;
                Expect.Equal(ErrorCode.Ok, MurvenCapture.GetRequestedFrame(capture, out frame, cameras), "again");
                Expect.Equal(storage, frame.cameras, "the storage stays in place");
                Expect.Equal(3, cameras.Count, "three cameras, not six");

                var descs = cameras.Select(c => CameraDesc.FromRequest(c, 7, new Float3(1, 1, 1))).ToArray();
                var bindings = new[] { new TextureBinding { cameraIndex = 0, colorTextureId = 1, depthTextureId = 2 } };
                Expect.Equal(ErrorCode.InvalidArgument,
                             submitter.Submit(capture, 0, descs, 3, "{}", IntPtr.Zero, bindings, 1),
                             "bindings without a context");
                var negative = new RenderFrame { cameraCount = -1, metadata = new Utf8Text("x").Pointer };
                Expect.Equal(ErrorCode.InvalidArgument,
                             NativeMethods.SubmitRenderFrame(capture.DangerousGetHandle(), ref negative),
                             "a negative camera count");
                Expect.Equal(ErrorCode.Ok,
                             submitter.Submit(capture, 0, descs, 3, "{\"frame\":7}", capture.ResourceContext, bindings, 1),
                             "SubmitRenderFrame");
                Expect.Equal(ErrorCode.Ok, submitter.Submit(capture, 0, descs, 0, "", IntPtr.Zero, null, 0),
                             "an empty frame");

                // The engine runs the render event on its own thread.
                var renderEvent = (RenderEvent)Marshal.GetDelegateForFunctionPointer(MurvenCapture.RenderEventFunc,
                                                                                      typeof(RenderEvent));
                IntPtr data = capture.DangerousGetHandle();
                var renderThread = new Thread(() => renderEvent(1, data));
                renderThread.Start();
                Expect.True(renderThread.Join(10000), "the render event returns");
            }
            Expect.Equal(ErrorCode.Ok, MurvenCapture.DestroyProtocol(), "DestroyCaptureProtocol");
            Expect.True(!MurvenCapture.IsProtocolCreated, "no protocol after destroying it");
        }

        private static void BridgeThatCannotBeFoundFailsAsValues()
        {
            Environment.SetEnvironmentVariable("ZAM_APP_PATH", "/nonexistent/murven-bindings-test");
            Expect.Equal(ErrorCode.BridgeLoadFailed, MurvenCapture.CreateProtocol(ProtocolType.Bridge),
                         "CreateCaptureProtocol(0) without a bridge");
            Expect.True(MurvenCapture.IsProtocolCreated, "the protocol stays after a failed load");
            ErrorCode error;
            Expect.True(MurvenCapture.CreateCapture(out error) == null, "a capture on an unloaded bridge");
            Expect.Equal(ErrorCode.BridgeNotLoaded, error, "CreateCapture");
            Expect.True(!MurvenCapture.IsConnected(out error), "connected to nothing");
            Expect.Equal(ErrorCode.BridgeNotLoaded, error, "IsConnected");
            Expect.Equal(ErrorCode.Ok, MurvenCapture.DestroyProtocol(), "DestroyCaptureProtocol");
        }

        private static int Main()
        {
            var tests = new List<KeyValuePair<string, Action>>
            {
                new KeyValuePair<string, Action>("records have the native layout", RecordsHaveTheNativeLayout),
                new KeyValuePair<string, Action>("native reads every field C# wrote", NativeReadsEveryFieldCSharpWrote),
                new KeyValuePair<string, Action>("error codes are the header's list", ErrorCodesAreTheHeadersList),
                new KeyValuePair<string, Action>("texts cross as NUL-terminated UTF-8", TextsCrossAsNulTerminatedUtf8),
                new KeyValuePair<string, Action>("imports are the fourteen cdecl exports with one-byte bools",
                                                 ImportsAreTheFourteenCdeclExportsWithOneByteBools),
                new KeyValuePair<string, Action>("without a protocol every call says so", WithoutAProtocolEveryCallSaysSo),
                new KeyValuePair<string, Action>("mock pipeline runs through the exports", MockPipelineRunsThroughTheExports),
                new KeyValuePair<string, Action>("a bridge that cannot be found fails as values",
                                                 BridgeThatCannotBeFoundFailsAsValues),
            };
            tests.AddRange(ComponentTests.All());
            int passed = 0, failed = 0;
            foreach (var test in tests)
            {
                try
                {
                    test.Value();
                    ++passed;
                    Console.WriteLine("PASS " + test.Key);
                }
                catch (Exception e)
                {
                    ++failed;
                    Console.WriteLine("FAIL " + test.Key + ": " + (e is TestFailure ? e.Message : e.ToString()));
                }
                finally
                {
                    // Each test starts without a protocol, whatever the last one left.
                    NativeMethods.DestroyCaptureProtocol();
                }
            }
            Console.WriteLine(passed + " passed, " + failed + " failed");
            return failed == 0 ? 0 : 1;
        }
    }
}
