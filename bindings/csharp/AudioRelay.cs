// Murven.Capture: audio from the engine's audio thread to the script thread. The plugin
// takes every call but the render event on the script thread, while the engine hands
// out mixed audio on its own thread; the relay holds the samples in between.
using System;

namespace Murven.Capture
{
    public sealed class AudioRelay
    {
        private readonly object gate = new object();
        private float[] pending;
        private float[] outgoing;
        private int count;
        private long dropped;

        /// <param name="capacity">Samples held between two drains; more are dropped.</param>
        public AudioRelay(int capacity)
        {
            if (capacity <= 0) throw new ArgumentOutOfRangeException("capacity");
            pending = new float[capacity];
            outgoing = new float[capacity];
        }

        /// <summary>Samples dropped because the script thread did not drain in time.</summary>
        public long Dropped { get { lock (gate) return dropped; } }

        /// <summary>On the audio thread; never allocates. When the relay is full the newest
        /// samples are dropped, so that what is sent stays in order.</summary>
        public void Write(float[] samples, int length)
        {
            lock (gate)
            {
                int taken = Math.Min(length, pending.Length - count);
                Array.Copy(samples, 0, pending, count, taken);
                count += taken;
                dropped += length - taken;
            }
        }

        /// <summary>On the script thread: hands what arrived since the last drain to
        /// <paramref name="send"/>. The array is the relay's and valid only during the call.</summary>
        public void Drain(Func<float[], int, ErrorCode> send)
        {
            float[] samples;
            int length;
            // The audio thread fills the other buffer while this one is sent.
            lock (gate)
            {
                samples = pending;
                length = count;
                pending = outgoing;
                outgoing = samples;
                count = 0;
            }
            if (length > 0) send(samples, length);
        }
    }
}
