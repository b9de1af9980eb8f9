/*
 * Simulates USB amplifiers on a umockdev testbed, so that a libusb host can find them, open them
 * and exchange reports with them. Plugging creates the sysfs entry, a FIFO as device node, an
 * ioctl handler and a pump thread. Transfers the host submits wait in a list; the pump carries the
 * amplifier's reports through an inbox into waiting IN transfers, and the host reaps what is done,
 * with the FIFO's poll state telling it when. The process must run under umockdev's preload
 * library, so restartUnderPreload belongs before other work. Unplugged devices keep answering
 * until removeAll or the end of the bus.
 */
#include "tests/usb/FakeUsbBus.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr uint16_t vendorId = 0x1220, productId = 0x4701;
constexpr int packetSize = 64;
constexpr int reportBytes = 63; // the report without its ID, as it travels
// String 4: the transport opens only devices whose string 4 begins "AP".
const char* const firmwareString = "AP TZV firmware 1.0";

// Vendor page, 63 bytes in and 63 bytes out, no report IDs.
const uint8_t reportDescriptor[] = {
    0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x15, 0x00, 0x26, 0xff, 0x00, 0x75, 0x08,
    0x95, reportBytes, 0x09, 0x01, 0x81, 0x02, 0x95, reportBytes, 0x09, 0x01, 0x91, 0x02, 0xc0,
};

std::vector<uint8_t> deviceDescriptor()
{
    // The IDs travel low byte first: 0x1220 goes out as 0x20, 0x12.
    return { 18, 1, 0x00, 0x02, 0, 0, 0, packetSize, vendorId & 0xff, vendorId >> 8, productId & 0xff, productId >> 8,
             0x00, 0x01, 1, 2, 3, 1 };
}

std::vector<uint8_t> configDescriptor (bool outEndpoint)
{
    const uint8_t endpoints = outEndpoint ? 2 : 1;
    // The total must equal the bytes really built below, since a host uses it to fetch the whole
    // block: 34 with one endpoint, 41 with two.
    const uint16_t total = (uint16_t) (9 + 9 + 9 + 7 * endpoints);
    std::vector<uint8_t> d = { 9, 2, (uint8_t) (total & 0xff), (uint8_t) (total >> 8), 1, 1, 0, 0x80, 50,
                               9, 4, 0, 0, endpoints, 3, 0, 0, 0,
                               9, 0x21, 0x11, 0x01, 0, 1, 0x22, sizeof (reportDescriptor), 0,
                               7, 5, 0x81, 3, packetSize, 0, 1 };
    if (outEndpoint)
        d.insert (d.end(), { 7, 5, 0x01, 3, packetSize, 0, 1 });
    return d;
}

std::vector<uint8_t> stringDescriptor (const std::string& text)
{
    // The length byte counts its two header bytes and two bytes per character, so the 19
    // characters of firmwareString give 40. It fits up to 126 characters. Each char is widened
    // with a zero high byte, which suits plain ASCII only.
    std::vector<uint8_t> d = { (uint8_t) (2 + 2 * text.size()), 3 };
    for (char c : text)
        d.insert (d.end(), { (uint8_t) c, 0 });
    return d;
}

// One transfer the host submitted. It owns a reference to urb and to buffer, but copying the
// struct copies only the pointers, so just one of the copies may call release().
struct Urb
{
    UMockdevIoctlClient* client = nullptr;
    UMockdevIoctlData* urb = nullptr;    // the usbdevfs_urb in the client
    UMockdevIoctlData* buffer = nullptr; // its buffer
    // Where the usbdevfs_urb lies in the client's memory. A cancel request names its transfer by
    // this address.
    unsigned long address = 0;
    bool done = false;

    usbdevfs_urb& fields() const { return *reinterpret_cast<usbdevfs_urb*> (urb->data); }
    // Clears both pointers, so a second call does nothing and a transfer without a buffer is fine.
    void release()
    {
        if (buffer != nullptr)
            g_object_unref (buffer);
        if (urb != nullptr)
            g_object_unref (urb);
        buffer = urb = nullptr;
    }
};
} // namespace

//==============================================================================
// One plugged device: its descriptors, the transfers in flight and the
// amplifier behind it. The ioctl handler runs on umockdev's worker thread,
// the pump on its own; both take `lock`.
struct FakeDevice
{
    FakeDevice (int p, int address, FakeAmplifierPlan s) : port (p), devnum (address), plan (std::move (s))
    {
        // After these two checks a device has an amplifier exactly when its plan answers; one
        // supplied with another behaviour is dropped. The pump and fromHost rely on this and test
        // only the pointer.
        if (plan.behaviour == FakeAmplifierPlan::Behaviour::answers && plan.amplifier == nullptr)
            plan.amplifier = std::make_shared<VirtualAmplifier> (1, "VIRTUAL");
        if (plan.behaviour != FakeAmplifierPlan::Behaviour::answers)
            plan.amplifier = nullptr;
        // The position is the USB string index. Slot 0 is a filler, because control() answers
        // index 0 with the language list.
        strings = { "", plan.manufacturer, plan.product, plan.serial, firmwareString };
    }

    ~FakeDevice()
    {
        // The pump uses the FIFO, the transfers and the lock, so it has to be joined before they
        // are torn down. The join also has to come before the lock is taken, as the pump may be
        // waiting for it in sendToHost.
        stopPump();
        std::lock_guard<std::mutex> l (lock);
        for (auto& u : urbs)
            u.release();
        urbs.clear();
        if (fifo >= 0)
            close (fifo);
        if (handler != nullptr)
        {
            // The signals were connected with a raw pointer to this device, so they must be cut
            // before it is gone.
            g_signal_handlers_disconnect_by_data (handler, this);
            g_object_unref (handler);
        }
    }

    void startPump()
    {
        pump = std::thread ([this] {
            // Seeded with the port, so a garbage device on a given port produces the same byte
            // sequence each time.
            std::mt19937 random ((unsigned) port);
            while (! stopping)
            {
                std::array<uint8_t, hidReportSize> report {};
                bool have = false;
                // Waits at most 20 ms for a report, so the loop gets back to the stop flag even
                // when the amplifier is silent. The device lock isn't held during this wait, which
                // leaves the ioctl handler free to work.
                if (plan.amplifier != nullptr)
                    have = plan.amplifier->hostRead (report.data(), 20) > 0;
                else if (garbageDue > 0)
                {
                    --garbageDue;
                    for (auto& b : report)
                        b = (uint8_t) random();
                    report[0] = 0;
                    if (random() % 2 == 0)
                        report[2] = '/'; // looks like a message but isn't one
                    have = true;
                }
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                // Skips the report ID: of the 64 bytes in the report, the last 63 travel.
                if (have)
                    sendToHost (report.data() + 1);
            }
        });
    }

    void stopPump()
    {
        // The flag is set before the wait is interrupted, so a woken pump sees it and leaves. The
        // caller must not hold the device lock, or the join could wait for a pump that waits for
        // that lock. A second call is harmless, which matters because unplug and the destructor
        // both make it.
        stopping = true;
        if (plan.amplifier != nullptr)
            plan.amplifier->interruptHostRead();
        if (pump.joinable())
            pump.join();
    }

    // A report from the device: it completes the oldest IN transfer or waits for one.
    void sendToHost (const uint8_t* bytes)
    {
        std::lock_guard<std::mutex> l (lock);
        if (gone)
            return;
        inbox.emplace_back (bytes, bytes + reportBytes);
        while (inbox.size() > 64) // nobody reads: a real device would hold back only its newest
            inbox.pop_front();
        deliverLocked();
    }

    void deliverLocked()
    {
        // The caller holds the lock. Transfers are visited in the order they were submitted and
        // each waiting IN transfer takes one report from the front of the inbox, so reports keep
        // their order. With two reports and three waiting transfers, the first two complete and
        // the third goes on waiting.
        for (auto& u : urbs)
        {
            if (inbox.empty())
                break;
            auto& f = u.fields();
            if (u.done || f.type != USBDEVFS_URB_TYPE_INTERRUPT || (f.endpoint & 0x80) == 0)
                continue;
            const auto& data = inbox.front();
            // A host buffer shorter than the report gets its beginning; the rest is dropped with
            // the inbox entry.
            const int n = std::min ((int) data.size(), u.buffer->data_len);
            std::memcpy (u.buffer->data, data.data(), (size_t) n);
            f.actual_length = n;
            f.status = 0;
            u.done = true;
            inbox.pop_front();
        }
        // Needed even when no report was delivered: submit() relies on this call to signal the
        // control and OUT transfers it has just finished.
        updateReadinessLocked();
    }

    // The node is a one-page FIFO: holding a byte it polls not writable
    // (nothing to reap); drained it polls writable and libusb reaps.
    void updateReadinessLocked()
    {
        // The caller holds the lock. One finished transfer of any client is enough to make the
        // node ready, and it stays so until the last one is reaped. fifoHoldsByte follows the
        // FIFO's real content and changes only when the read or write succeeded, so after a
        // failure the next call tries again.
        const bool ready = std::any_of (urbs.begin(), urbs.end(), [] (const Urb& u) { return u.done; });
        if (ready && fifoHoldsByte)
        {
            char c;
            if (read (fifo, &c, 1) == 1)
                fifoHoldsByte = false;
        }
        else if (! ready && ! fifoHoldsByte)
        {
            if (write (fifo, "x", 1) == 1)
                fifoHoldsByte = true;
        }
    }

    // What the host wrote: one report without its ID.
    void fromHost (const uint8_t* bytes, int length)
    {
        ++written;
        std::array<uint8_t, hidReportSize> report {};
        // The bytes go in from position 1, leaving 0 as the report ID. Input beyond 63 bytes is
        // cut, and a shorter report is filled up with zeros: 10 bytes occupy positions 1 to 10.
        std::memcpy (report.data() + 1, bytes, (size_t) std::min (length, reportBytes));
        // A garbage device earns two junk reports for each report written to it, which the pump
        // then sends. A device with neither an amplifier nor the garbage behaviour only counts the
        // write.
        if (plan.amplifier != nullptr)
            plan.amplifier->hostWrite (report.data());
        else if (plan.behaviour == FakeAmplifierPlan::Behaviour::garbage)
            garbageDue += 2;
    }

    // Answers a control transfer whose buffer starts with the 8-byte setup packet, with the data
    // after it. False means the request isn't known, and submit() turns that into a stall.
    bool control (usbdevfs_urb& f, uint8_t* buffer, int length)
    {
        if (length < 8)
            return false;
        const uint8_t requestType = buffer[0], request = buffer[1];
        const int value = buffer[2] | (buffer[3] << 8);
        // Limited both by what the host asked for and by the room behind the setup packet: a
        // request for 255 bytes in a 72-byte buffer yields 64.
        const int wanted = std::min (buffer[6] | (buffer[7] << 8), length - 8);
        std::vector<uint8_t> answer;
        if ((requestType & 0x80) != 0 && request == 6) // GET_DESCRIPTOR
        {
            // The high byte selects the kind of descriptor and the low byte which one: 0x0304 asks
            // for string 4, the firmware string.
            const int type = value >> 8, index = value & 0xff;
            if (type == 1)
                answer = deviceDescriptor();
            else if (type == 2)
                answer = configDescriptor (plan.outEndpoint);
            else if (type == 3 && index == 0)
                answer = { 4, 3, 0x09, 0x04 };
            else if (type == 3 && index < (int) strings.size())
                answer = stringDescriptor (strings[(size_t) index]);
            else if (type == 0x22)
                answer.assign (reportDescriptor, reportDescriptor + sizeof (reportDescriptor));
            else
                return false;
        }
        else if (requestType == 0x21 && request == 9) // SET_REPORT
        {
            // The way output reports arrive when the host doesn't use an OUT endpoint. They meet
            // the same fromHost as interrupt writes, so both count in written.
            fromHost (buffer + 8, wanted);
            f.actual_length = wanted;
            return true;
        }
        else if (requestType == 0x21 && request == 0x0a) // SET_IDLE
        {
            f.actual_length = 0;
            return true;
        }
        else
            return false;
        // A host may ask for less than there is, such as the first 9 bytes of the configuration to
        // learn its total length. actual_length counts the data only, without the setup packet.
        const int n = std::min ((int) answer.size(), wanted);
        std::memcpy (buffer + 8, answer.data(), (size_t) n);
        f.actual_length = n;
        return true;
    }

    static gboolean onIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        // TRUE tells umockdev that the request is taken care of, so each path through handle() has
        // to complete the client exactly once.
        static_cast<FakeDevice*> (self)->handle (client);
        return TRUE;
    }

    static void onConnected (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        // Watches each client separately, so that closing one descriptor removes only that
        // client's transfers.
        g_signal_connect (client, "notify::connected", G_CALLBACK (onConnectionChange), self);
    }

    // A client closed its descriptor: its transfers are gone with it.
    static void onConnectionChange (GObject* object, GParamSpec*, gpointer self)
    {
        auto* client = reinterpret_cast<UMockdevIoctlClient*> (object);
        if (umockdev_ioctl_client_get_connected (client))
            return;
        auto* d = static_cast<FakeDevice*> (self);
        std::lock_guard<std::mutex> l (d->lock);
        for (auto it = d->urbs.begin(); it != d->urbs.end();)
        {
            if (it->client == client)
            {
                // The vector's elements don't drop their references on their own, so the release
                // has to come before the erase.
                it->release();
                it = d->urbs.erase (it);
            }
            else
                ++it;
        }
        // The erased transfers may have been the only finished ones, in which case the node must
        // stop polling as ready.
        d->updateReadinessLocked();
    }

    void handle (UMockdevIoctlClient* client)
    {
        const unsigned long request = umockdev_ioctl_client_get_request (client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg (client);
        // Held for the whole request. submit, reap and discard therefore run with the lock taken
        // and must not take it again.
        std::lock_guard<std::mutex> l (lock);

        const auto resolveArg = [&] (size_t size) { return umockdev_ioctl_data_resolve (arg, 0, size, nullptr); };

        // Answered ahead of the unplugged check below. The reap-after-disconnect capability tells
        // libusb that it can still collect its transfers once the device is gone.
        if (request == USBDEVFS_GET_CAPABILITIES)
        {
            if (auto* d = resolveArg (sizeof (uint32_t)))
            {
                *reinterpret_cast<uint32_t*> (d->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM
                                                         | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
                umockdev_ioctl_client_complete (client, 0, 0);
                g_object_unref (d);
                return;
            }
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return;
        }
        // After an unplug only reaping and discarding go on, so the host can get back the
        // transfers that pullCable ended. Other requests that reach this point fail with ENODEV.
        if (gone && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB && request != USBDEVFS_DISCARDURB)
        {
            umockdev_ioctl_client_complete (client, -1, ENODEV);
            return;
        }
        if (request == USBDEVFS_GETDRIVER)
            umockdev_ioctl_client_complete (client, -1, ENODATA); // no kernel driver to detach
        else if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE
                 || request == USBDEVFS_SETINTERFACE || request == USBDEVFS_CLEAR_HALT
                 || request == USBDEVFS_RESETEP)
            umockdev_ioctl_client_complete (client, 0, 0);
        else if (request == USBDEVFS_SUBMITURB)
            submit (client, arg);
        else if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB)
            reap (client, arg);
        else if (request == USBDEVFS_DISCARDURB)
            discard (client, *reinterpret_cast<unsigned long*> (arg->data));
        else
            umockdev_ioctl_client_complete (client, -1, ENOTTY);
    }

    // Takes a transfer over from the host. Control and OUT transfers are carried out at once and
    // are done before the call returns; an IN transfer stays open until a report arrives. Success
    // here means only that the transfer was accepted: its outcome is in the status field and
    // reaches the host with the reap.
    void submit (UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        Urb u;
        u.client = client;
        u.urb = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_urb), nullptr);
        if (u.urb == nullptr)
        {
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return;
        }
        auto& f = u.fields();
        u.address = u.urb->client_addr;
        if (f.buffer_length > 0)
            u.buffer = umockdev_ioctl_data_resolve (u.urb, offsetof (usbdevfs_urb, buffer), (gsize) f.buffer_length, nullptr);
        // Covers a negative length and a buffer that couldn't be resolved. The urb reference is
        // already held, so it has to be released before leaving.
        if (f.buffer_length < 0 || (f.buffer_length > 0 && u.buffer == nullptr))
        {
            u.release();
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return;
        }
        f.actual_length = 0;
        f.status = 0;
        const bool in = (f.endpoint & 0x80) != 0;
        if (f.type == USBDEVFS_URB_TYPE_CONTROL && (f.endpoint & 0x7f) == 0)
        {
            // A stall doesn't fail the submit. The host learns of it from the status when it reaps
            // the transfer.
            if (! control (f, u.buffer->data, f.buffer_length))
                f.status = -EPIPE; // stalled: not a request this device knows
            u.done = true;
        }
        else if (f.type == USBDEVFS_URB_TYPE_INTERRUPT && ! in && (f.endpoint & 0x7f) == 1 && plan.outEndpoint)
        {
            fromHost (u.buffer->data, f.buffer_length);
            f.actual_length = f.buffer_length;
            u.done = true;
        }
        else if (f.type == USBDEVFS_URB_TYPE_INTERRUPT && in && (f.endpoint & 0x7f) == 1)
            u.done = false; // waits for the device's next report
        else
        {
            u.release();
            umockdev_ioctl_client_complete (client, -1, EINVAL);
            return;
        }
        // From here the list's copy owns the references, and the local one must not be released.
        urbs.push_back (u);
        umockdev_ioctl_client_complete (client, 0, 0);
        // Reports may have piled up while no transfer was waiting, so a new IN transfer can
        // complete right away. This has to follow the push_back, or the new transfer would be
        // missed.
        deliverLocked();
    }

    void reap (UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        // Only the descriptor that submitted a transfer gets it back.
        auto it = std::find_if (urbs.begin(), urbs.end(), [client] (const Urb& u) { return u.done && u.client == client; });
        if (it == urbs.end())
        {
            // Reaping doesn't block here, not even for USBDEVFS_REAPURB: with nothing finished the
            // client gets EAGAIN. After an unplug it gets ENODEV, but only once its finished
            // transfers have been handed out.
            umockdev_ioctl_client_complete (client, -1, gone ? ENODEV : EAGAIN);
            return;
        }
        auto* slot = umockdev_ioctl_data_resolve (arg, 0, sizeof (void*), nullptr);
        if (slot == nullptr)
        {
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return;
        }
        // The slot must hold the transfer's address before the request completes, and the transfer
        // is released only after that. One call returns one transfer, the earliest submitted among
        // the client's finished ones.
        umockdev_ioctl_data_set_ptr (slot, 0, it->urb);
        umockdev_ioctl_client_complete (client, 0, 0);
        g_object_unref (slot);
        it->release();
        urbs.erase (it);
        updateReadinessLocked();
    }

    void discard (UMockdevIoctlClient* client, unsigned long address)
    {
        // The client is compared too, because an address means something only within one client's
        // memory.
        auto it = std::find_if (urbs.begin(), urbs.end(),
                                [&] (const Urb& u) { return u.client == client && u.address == address; });
        if (it == urbs.end() || it->done)
        {
            umockdev_ioctl_client_complete (client, -1, EINVAL); // already complete: the reap returns it
            return;
        }
        // Cancelling doesn't remove the transfer. It becomes a finished one with status -ENOENT,
        // and the host gets it back through an ordinary reap.
        it->fields().status = -ENOENT;
        it->fields().actual_length = 0;
        it->done = true;
        umockdev_ioctl_client_complete (client, 0, 0);
        updateReadinessLocked();
    }

    // Unplugged: transfers in flight end as the kernel ends them.
    void pullCable()
    {
        std::lock_guard<std::mutex> l (lock);
        // From now on sendToHost drops new reports and handle() refuses new transfers. Transfers
        // that had already finished keep their results; only the waiting ones end with -ESHUTDOWN.
        gone = true;
        inbox.clear();
        for (auto& u : urbs)
            if (! u.done)
            {
                u.fields().status = -ESHUTDOWN;
                u.fields().actual_length = 0;
                u.done = true;
            }
        updateReadinessLocked();
    }

    const int port, devnum;
    FakeAmplifierPlan plan;
    std::vector<std::string> strings;
    std::string syspath, node;
    UMockdevIoctlBase* handler = nullptr;

    std::mutex lock;
    // In submission order, which decides both who gets the next report and what is reaped first.
    // The lock guards this list, the inbox and the FIFO state.
    std::vector<Urb> urbs;
    std::deque<std::vector<uint8_t>> inbox;
    int fifo = -1;
    bool fifoHoldsByte = false;
    bool gone = false;
    // Atomic because they are used without the device lock: the pump reads garbageDue and
    // stopping, and reportsWritten reads written under the bus lock only.
    std::atomic<int> written { 0 }, garbageDue { 0 };
    std::atomic<bool> stopping { false };
    std::thread pump;
};

//==============================================================================
struct FakeUsbBus::Impl
{
    UMockdevTestbed* testbed = nullptr;
    std::string rootDir;
    std::mutex lock;
    std::map<int, std::unique_ptr<FakeDevice>> devices;
    // Devices pulled from the bus but kept alive, since clients may still hold their nodes open.
    std::vector<std::unique_ptr<FakeDevice>> unplugged;
    int nextAddress = 2;
    bool everyone = false;
};

FakeUsbBus& FakeUsbBus::instance()
{
    static FakeUsbBus bus;
    return bus;
}

bool FakeUsbBus::available()
{
    const char* preload = std::getenv ("LD_PRELOAD");
    return preload != nullptr && std::strstr (preload, "libumockdev-preload") != nullptr;
}

void FakeUsbBus::restartUnderPreload (char** argv)
{
    // The restarted process finds the library in LD_PRELOAD and returns here, so the restart
    // happens once. Whatever ran before this call runs again in the new process.
    if (available())
        return;
    const char* previous = std::getenv ("LD_PRELOAD");
    std::string preload = "libumockdev-preload.so.0";
    // Libraries that were already preloaded are kept, behind umockdev's and separated by a colon.
    if (previous != nullptr && *previous != 0)
        preload += std::string (":") + previous;
    setenv ("LD_PRELOAD", preload.c_str(), 1);
    // Comes back only on failure; on success the process image is replaced, with the same
    // arguments.
    execv ("/proc/self/exe", argv);
    std::perror ("can't start again under umockdev's preload library");
    std::exit (1);
}

FakeUsbBus::FakeUsbBus() : impl (std::make_unique<Impl>())
{
    impl->testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir (impl->testbed);
    impl->rootDir = root;
    g_free (root);
}

FakeUsbBus::~FakeUsbBus()
{
    // Unplugging still sends events and removes devices through the testbed, so it must come
    // before the testbed is let go.
    unplugAll();
    g_object_unref (impl->testbed);
}

std::string FakeUsbBus::root() const
{
    return impl->rootDir;
}

std::string FakeUsbBus::busPath (int port)
{
    return "1-" + std::to_string (port);
}

void FakeUsbBus::openToEveryone()
{
    // Applies to devices plugged afterwards; nodes that already exist keep their mode.
    impl->everyone = true;
    // umockdev puts each uevent listener's socket into the root folder.
    chmod (impl->rootDir.c_str(), 01777);
}

int FakeUsbBus::plug (FakeAmplifierPlan plan)
{
    std::lock_guard<std::mutex> l (impl->lock);
    int port = 1;
    // Takes the lowest free port, while addresses are not reused. Plugging two devices, unplugging
    // port 1 and plugging again gives ports 1, 2, 1 and addresses 2, 3, 4, so a new device doesn't
    // get the node path of an old one.
    while (impl->devices.count (port) > 0)
        ++port;
    const int address = impl->nextAddress++;
    auto device = std::make_unique<FakeDevice> (port, address, std::move (plan));

    char node[64];
    std::snprintf (node, sizeof (node), "/dev/bus/usb/001/%03d", address);
    device->node = node;
    const auto name = busPath (port);
    const auto busnum = std::string ("1\n"), devnum = std::to_string (address) + "\n";
    // The minor number is one below the address on bus 1: address 2 gives 189:1.
    const auto dev = "189:" + std::to_string (address - 1) + "\n";

    // The node: a FIFO that holds one byte while nothing is ready (see updateReadinessLocked).
    const auto nodeDir = impl->rootDir + "/dev/bus/usb/001";
    g_mkdir_with_parents (nodeDir.c_str(), 0755);
    const auto nodePath = impl->rootDir + node;
    unlink (nodePath.c_str());
    mkfifo (nodePath.c_str(), 0600);
    // Opening for both reading and writing keeps the FIFO usable without a peer, and non-blocking
    // mode keeps the readiness updates from hanging while the lock is held.
    device->fifo = open (nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // With room for a single page, one byte in the FIFO is enough to make it poll as not writable,
    // which the readiness signal depends on.
    fcntl (device->fifo, F_SETPIPE_SZ, 4096);
    // Set explicitly because the mode given to mkfifo is reduced by the umask. Mode 0 makes an
    // open fail for ordinary users.
    chmod (nodePath.c_str(), device->plan.refuseOpen ? 0 : impl->everyone ? 0666 : 0600);
    // Puts the first byte in, so the node starts out as having nothing to reap.
    device->updateReadinessLocked();

    gchar* syspath = umockdev_testbed_add_device (
        impl->testbed, "usb", name.c_str(), nullptr,
        // attributes
        "busnum", busnum.c_str(), "devnum", devnum.c_str(), "speed", "12\n", "dev", dev.c_str(),
        "bConfigurationValue", "1\n", "bNumConfigurations", "1\n", "idVendor", "1220\n", "idProduct", "4701\n",
        "manufacturer", (device->plan.manufacturer + "\n").c_str(), "product", (device->plan.product + "\n").c_str(),
        "serial", (device->plan.serial + "\n").c_str(), nullptr,
        // properties
        "DEVNAME", node, "DEVTYPE", "usb_device", "BUSNUM", "001", nullptr);
    device->syspath = syspath;
    g_free (syspath);

    auto descriptors = deviceDescriptor();
    const auto config = configDescriptor (device->plan.outEndpoint);
    // The attribute holds the device descriptor followed directly by the configuration: 52 bytes
    // without an OUT endpoint, 59 with one.
    descriptors.insert (descriptors.end(), config.begin(), config.end());
    umockdev_testbed_set_attribute_binary (impl->testbed, device->syspath.c_str(), "descriptors", descriptors.data(),
                                           (gint) descriptors.size());

    device->handler = umockdev_ioctl_base_new();
    // Both signals are connected before the handler is attached to the node, so a client can't
    // arrive unnoticed.
    g_signal_connect (device->handler, "handle-ioctl", G_CALLBACK (FakeDevice::onIoctl), device.get());
    g_signal_connect (device->handler, "client-connected", G_CALLBACK (FakeDevice::onConnected), device.get());
    umockdev_testbed_attach_ioctl (impl->testbed, node, device->handler, nullptr);
    if (impl->everyone)
    {
        const auto socketPath = impl->rootDir + "/ioctl" + node;
        chmod (socketPath.c_str(), 0777);
    }
    // The event comes after everything else is in place, because a listening host may open the
    // node as soon as it hears of it.
    device->startPump();
    // libusb keeps its device list from uevents once it has started.
    umockdev_testbed_uevent (impl->testbed, device->syspath.c_str(), "add");
    // Moving the unique_ptr doesn't move the device, so the pointers given to the signals and the
    // pump stay valid.
    impl->devices[port] = std::move (device);
    return port;
}

void FakeUsbBus::unplug (int port)
{
    FakeDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> l (impl->lock);
        auto it = impl->devices.find (port);
        if (it == impl->devices.end())
            return;
        device = it->second.get();
        // Clients may still hold the node and reap what the disconnect
        // ended, so the device keeps answering (ENODEV) until the bus goes.
        impl->unplugged.push_back (std::move (it->second));
        impl->devices.erase (it);
    }
    // Done outside the bus lock; the pointer remains good because the unplugged list now owns the
    // device. The pump stops first, then the waiting transfers end, and the event goes out while
    // the sysfs entry it names still exists.
    device->stopPump();
    device->pullCable();
    umockdev_testbed_uevent (impl->testbed, device->syspath.c_str(), "remove");
    umockdev_testbed_remove_device (impl->testbed, device->syspath.c_str());
    unlink ((impl->rootDir + device->node).c_str());
}

void FakeUsbBus::unplugAll()
{
    // The ports are copied first, as unplug() takes the same lock and erases from the map being
    // walked.
    std::vector<int> ports;
    {
        std::lock_guard<std::mutex> l (impl->lock);
        for (auto& d : impl->devices)
            ports.push_back (d.first);
    }
    for (int p : ports)
        unplug (p);
}

void FakeUsbBus::removeAll()
{
    unplugAll();
    std::vector<std::unique_ptr<FakeDevice>> gone;
    {
        std::lock_guard<std::mutex> l (impl->lock);
        // Swapping the list out lets the devices be destroyed at the end of the function, after
        // the bus lock is released. Clients should have closed their nodes by then, since nothing
        // answers them any more.
        gone.swap (impl->unplugged);
    }
}

std::shared_ptr<VirtualAmplifier> FakeUsbBus::amplifier (int port)
{
    std::lock_guard<std::mutex> l (impl->lock);
    auto it = impl->devices.find (port);
    // Null for an unknown or unplugged port, and also for a device whose plan doesn't answer. The
    // shared pointer keeps the amplifier usable after its device is unplugged.
    return it == impl->devices.end() ? nullptr : it->second->plan.amplifier;
}

int FakeUsbBus::reportsWritten (int port)
{
    std::lock_guard<std::mutex> l (impl->lock);
    auto it = impl->devices.find (port);
    // An unplugged device is no longer looked up, so its count has to be read before unplugging;
    // afterwards the port gives 0.
    return it == impl->devices.end() ? 0 : it->second->written.load();
}
