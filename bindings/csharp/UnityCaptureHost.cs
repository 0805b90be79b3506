// Murven.Capture: the engine's side of one capture component. The render event goes
// once per rendered frame, after the chosen camera that renders last (the highest
// depth: both the built-in pipeline and the scriptable ones render cameras in depth
// order), so that one frame's event follows all of that frame's textures. The built-in
// pipeline runs it from a command buffer on that camera; a scriptable pipeline ignores
// camera command buffers, so there it runs from the end-of-camera callback.
#if UNITY_5_3_OR_NEWER
using System;
using System.Collections.Generic;
using UnityEngine;
using UnityEngine.Rendering;

namespace Murven.Capture
{
    internal sealed class UnityCaptureHost : ICaptureHost
    {
        private const CameraEvent AfterRendering = CameraEvent.AfterEverything;

        private readonly MurvenCaptureComponent owner;
        private readonly List<Camera> chosen = new List<Camera>();
        private CommandBuffer renderEvent;
        private Camera lastCamera;
        private Camera bufferCamera;
        private bool scriptablePipeline;

        public UnityCaptureHost(MurvenCaptureComponent owner) { this.owner = owner; }

        /// <summary>Picks this frame's cameras: the component's list, or the main camera when
        /// the list is empty; only those that render.</summary>
        public void Refresh()
        {
            chosen.Clear();
            Camera[] listed = owner.cameras;
            if (listed == null || listed.Length == 0)
            {
                Camera main = Camera.main;
                if (main != null) chosen.Add(main);
            }
            else
            {
                foreach (Camera camera in listed)
                    if (camera != null && camera.isActiveAndEnabled) chosen.Add(camera);
            }
            lastCamera = null;
            foreach (Camera camera in chosen)
                if (lastCamera == null || camera.depth > lastCamera.depth) lastCamera = camera;
            if (renderEvent != null && !scriptablePipeline && bufferCamera != lastCamera) MoveBufferTo(lastCamera);
        }

        public int CameraCount { get { return chosen.Count; } }

        public CameraDesc DescribeCamera(int index)
        {
            Camera camera = chosen[index];
            Transform transform = camera.transform;
            return new CameraDesc
            {
                id = camera.GetInstanceID(),
                frameIndex = Time.frameCount,
                width = camera.pixelWidth,
                height = camera.pixelHeight,
                projectionType = camera.orthographic ? 1 : 0,
                projectionMatrix = Float4x4.From(camera.projectionMatrix),
                nearClipPlane = camera.nearClipPlane,
                farClipPlane = camera.farClipPlane,
                verticalFov = camera.fieldOfView,
                orthographicSize = camera.orthographicSize,
                positionLocal = Float3.From(transform.localPosition),
                rotationLocal = Float4.From(transform.localRotation),
                lossyScale = Float3.From(transform.lossyScale),
                depthEncodingType = 0,
            };
        }

        public void AimCamera(int index, RequestedCamera pose)
        {
            Camera camera = chosen[index];
            Transform transform = camera.transform;
            transform.localPosition = new Vector3(pose.positionLocal.x, pose.positionLocal.y, pose.positionLocal.z);
            transform.localRotation = new Quaternion(pose.rotationLocal.x, pose.rotationLocal.y, pose.rotationLocal.z,
                                                     pose.rotationLocal.w);
            camera.orthographic = pose.projectionType == 1;
            camera.nearClipPlane = pose.nearClipPlane;
            camera.farClipPlane = pose.farClipPlane;
            camera.fieldOfView = pose.verticalFov;
            camera.orthographicSize = pose.orthographicSize;
            // A request without a matrix keeps the projection the camera makes of the above.
            bool hasMatrix = false;
            for (int i = 0; i < 16 && !hasMatrix; ++i) hasMatrix = pose.projectionMatrix[i] != 0f;
            if (!hasMatrix) return;
            var matrix = new Matrix4x4();
            for (int i = 0; i < 16; ++i) matrix[i] = pose.projectionMatrix[i];
            camera.projectionMatrix = matrix;
        }

        public bool TextureIds(int index, IntPtr resourceContext, out uint colorTextureId, out uint depthTextureId)
        {
            colorTextureId = 0;
            depthTextureId = 0;
            TextureIdSource source = owner.textureIds;
            return source != null && source(chosen[index], resourceContext, out colorTextureId, out depthTextureId);
        }

        public void StartRenderEvents(IntPtr renderEventFunc, IntPtr data)
        {
            renderEvent = new CommandBuffer { name = "murven-capture" };
            renderEvent.IssuePluginEventAndData(renderEventFunc, 0, data);
            scriptablePipeline = GraphicsSettings.currentRenderPipeline != null;
            if (scriptablePipeline) RenderPipelineManager.endCameraRendering += AfterCamera;
            else MoveBufferTo(lastCamera);
        }

        public void IssueRenderEventNow()
        {
            if (renderEvent == null) return;
            Graphics.ExecuteCommandBuffer(renderEvent);
            // Submits what is queued, so that the render thread reaches the event while
            // DestroyCapture waits for it, rather than at the end of the frame.
            GL.Flush();
        }

        public void StopRenderEvents()
        {
            if (renderEvent == null) return;
            if (scriptablePipeline) RenderPipelineManager.endCameraRendering -= AfterCamera;
            else MoveBufferTo(null);
            renderEvent.Release();
            renderEvent = null;
        }

        public void Warn(string message) { Debug.LogWarning(message, owner); }

        private void AfterCamera(ScriptableRenderContext context, Camera camera)
        {
            if (camera != lastCamera || renderEvent == null) return;
            context.ExecuteCommandBuffer(renderEvent);
            context.Submit();
        }

        private void MoveBufferTo(Camera camera)
        {
            if (bufferCamera != null) bufferCamera.RemoveCommandBuffer(AfterRendering, renderEvent);
            bufferCamera = camera;
            if (bufferCamera != null) bufferCamera.AddCommandBuffer(AfterRendering, renderEvent);
        }
    }
}
#endif
