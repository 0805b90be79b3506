// Murven.Capture: the one protocol of the process, shared by every capture component.
//
// The plugin holds one protocol per process, and the editor never unloads a native
// plugin: whatever one play session leaves in it, the next one finds. So a component
// never owns the protocol. It takes a share; the first share creates the protocol, or
// adopts the one already there ("already created" means an earlier session or another
// script made it). The protocol then stays for the whole process, however often
// components come and go, until the process quits or the scripts are reloaded: then it
// is destroyed as soon as no component holds a share, so the next session starts clean.
// Everything here runs on the script thread.
namespace Murven.Capture
{
    public sealed class ProtocolShare
    {
        private static ProtocolShare process;

        private readonly ICapturePlugin plugin;
        private int holders;
        private bool adopted;
        private bool tearDownPending;

        public ProtocolShare(ICapturePlugin plugin) { this.plugin = plugin; }

        /// <summary>The share of this script domain, over the real plugin.</summary>
        public static ProtocolShare Process
        {
            get { return process ?? (process = new ProtocolShare(NativePlugin.Instance)); }
        }

        public ICapturePlugin Plugin { get { return plugin; } }

        /// <summary>How many components hold a share now.</summary>
        public int Holders { get { return holders; } }

        /// <summary>Ok when a protocol is there to use: this caller then holds a share.</summary>
        public ErrorCode Acquire(ProtocolType type)
        {
            if (holders == 0)
            {
                // Asked again each time no one holds it: another script may have destroyed it.
                ErrorCode created = plugin.CreateProtocol(type);
                if (created != ErrorCode.Ok && created != ErrorCode.ProtocolAlreadyCreated)
                {
                    // A protocol that failed to load stays in the plugin's slot; left there,
                    // it would be adopted by every later attempt instead of being retried.
                    if (plugin.IsProtocolCreated) plugin.DestroyProtocol();
                    return created;
                }
                adopted = true;
            }
            ++holders;
            return ErrorCode.Ok;
        }

        /// <summary>Gives a share back. The protocol stays unless a teardown is waiting for it.</summary>
        public ErrorCode Release()
        {
            if (holders == 0) return ErrorCode.Ok;
            --holders;
            return holders == 0 && tearDownPending ? DestroyNow() : ErrorCode.Ok;
        }

        /// <summary>Before the scripts reload and when the process quits: destroys the protocol
        /// now, or when the last share comes back.</summary>
        public ErrorCode TearDown()
        {
            if (holders > 0)
            {
                tearDownPending = true;
                return ErrorCode.Ok;
            }
            return DestroyNow();
        }

        private ErrorCode DestroyNow()
        {
            tearDownPending = false;
            if (!adopted) return ErrorCode.Ok;
            adopted = false;
            return plugin.DestroyProtocol();
        }
    }
}
