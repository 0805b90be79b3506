// The few engine types the bindings use under UNITY_5_3_OR_NEWER, with the engine's
// signatures, so that the engine-only code is compiled here too.
using System;

namespace UnityEngine
{
    public struct Vector3 { public float x, y, z; }

    public struct Quaternion { public float x, y, z, w; }

    public struct Matrix4x4
    {
        public float this[int index] { get { return index; } set { } }
    }
}

namespace UnityEngine.Rendering
{
    public class CommandBuffer
    {
        public void IssuePluginEventAndData(IntPtr callback, int eventID, IntPtr data) { }
    }
}
