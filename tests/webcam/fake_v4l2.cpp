// A preload library that plays V4L2 capture devices: open() of
// $FAKE_V4L2_DIR/videoN gives an eventfd standing for device N, and
// ioctl() and mmap() on it answer as the device below would. A frame
// becomes ready when the program polls the device (the eventfd is readable
// then, except for the device that stalls), so a dequeue without a poll
// finds none, as with a camera that has not delivered since.
//
//   0  "Fake YUYV Camera"       YUYV (320x240, 640x480, 1280x720) and MJPEG, controls:
//                               brightness 0..255 (128), a disabled one, power line
//                               frequency (a menu whose item 1 is missing), auto white
//                               balance (a switch), a 64-bit one; exposure refuses values
//                               over 1000
//   1  "Fake Metadata Node"     metadata capture only: not a camera
//   2  "Fake MJPEG Camera"      MJPEG only, 800x600 and 352x288
//   3  "Fake Vanishing Camera"  YUYV 640x480; gone after two frames
//   4  "Fake Busy Camera"       buffers refused: in use by another program
//   5  "Fake H264 Camera"       only a format we cannot decode
//   6  "Fake Stalled Camera"    YUYV 640x480, never delivers a frame
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <turbojpeg.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Keeps one Device per fake descriptor in a heap map guarded by one mutex. The exported wrappers
// look each descriptor up under that mutex and answer from the static Model table; any other
// descriptor goes to the next definition found through dlsym(RTLD_NEXT). A capture runs in the
// V4L2 order. S_FMT fixes the format and REQBUFS makes up to four buffers. QUERYBUF hands out
// offsets that mmap turns back into buffer indices. QBUF marks buffers, poll() marks a frame
// ready, and DQBUF fills one mapped buffer. Fields of each model switch on controls and the busy,
// stalled and vanishing behaviour.
struct Size {
    uint32_t width, height;
};

// One pixel format with its discrete sizes, in the order ENUM_FRAMESIZES reports them; the first
// size is the default on open and whenever a requested size is not offered.
struct Format {
    uint32_t pixelFormat;
    std::vector<Size> sizes;
};

// Models() initialises only the leading fields each entry needs, so the defaults here describe a
// plain camera without controls.
struct Model {
    const char* card;
    uint32_t caps;
    std::vector<Format> formats;
    bool busy = false;
    bool stalls = false;
    // DQBUF reports the device gone once this many frames were delivered; -1 never matches,
    // because the count starts at 0 and only grows.
    int framesBeforeGone = -1;
    bool hasControls = false;
};

// Minimum and maximum bound what VIDIOC_S_CTRL accepts as well as what VIDIOC_QUERYCTRL reports.
struct FakeControl {
    uint32_t id;
    uint32_t type;
    const char* name;
    int32_t minimum, maximum, step, defaultValue;
    uint32_t flags;
};

// In id order, as drivers enumerate them.
const std::vector<FakeControl>& Controls()
{
    // QueryControl's next-control search returns the first entry with a larger id, so a control
    // placed out of ascending order would be skipped.
    static const std::vector<FakeControl> controls = {
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 1, 32, V4L2_CTRL_FLAG_DISABLED},
        {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1, 0},
        {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1, 0},
        {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250, 0},
        {V4L2_CID_PIXEL_RATE, V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 0, 0, 1, 0, 0},
    };
    return controls;
}

// Index 1 gives nullptr, so VIDIOC_QUERYMENU fails for it and a caller must go on to index 2,
// within the control's 0..2 range.
const char* MenuItem(uint32_t index)
{
    switch (index) {
    case 0:
        return "Disabled";
    case 2:
        return "60 Hz";
    default:
        return nullptr;
    }
}

// Every model except the metadata node uses these capabilities; that node lacks
// V4L2_CAP_VIDEO_CAPTURE.
constexpr uint32_t kCamera = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

const std::vector<Model>& Models()
{
    // The position in this vector is the N of videoN, so entries must not be reordered; entries
    // that omit trailing fields keep the Model defaults.
    static const std::vector<Model> models = {
        {"Fake YUYV Camera",
         kCamera,
         {{V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}, {1280, 720}}}, {V4L2_PIX_FMT_MJPEG, {{640, 480}}}},
         false,
         false,
         -1,
         true},
        {"Fake Metadata Node", V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, {}},
        {"Fake MJPEG Camera", kCamera, {{V4L2_PIX_FMT_MJPEG, {{800, 600}, {352, 288}}}}},
        {"Fake Vanishing Camera", kCamera, {{V4L2_PIX_FMT_YUYV, {{640, 480}}}}, false, false, 2},
        {"Fake Busy Camera", kCamera, {{V4L2_PIX_FMT_YUYV, {{640, 480}}}}, true},
        {"Fake H264 Camera", kCamera, {{V4L2_PIX_FMT_H264, {{640, 480}}}}},
        {"Fake Stalled Camera", kCamera, {{V4L2_PIX_FMT_YUYV, {{640, 480}}}}, false, true},
    };
    return models;
}

// Buffer i is offered at offset i * kBufferStride, and mmap divides the offset to recover the
// index: buffer 2 sits at 33554432.
constexpr size_t kBufferStride = 16 << 20;  // offsets handed out for mmap

// start stays null until mmap, and Dequeue skips such buffers; QBUF sets queued and a successful
// DQBUF clears it.
struct Buffer {
    void* start = nullptr;
    bool queued = false;
};

// model points into the Models() vector, which never changes. controlValues holds only values set
// through S_CTRL, and G_CTRL falls back to the default for the rest.
struct Device {
    const Model* model;
    v4l2_pix_format format{};
    std::vector<Buffer> buffers;
    int framesDelivered = 0;
    // poll() sets this and each successful dequeue clears it, so one poll yields at most one
    // frame.
    bool frameReady = false;
    // Once this is set, Answer fails every request with ENODEV and mmap refuses.
    bool gone = false;
    std::map<uint32_t, int32_t> controlValues;
};

// Made on first use and never destroyed: close() comes before this
// library's initialisers have run and after static destructors have.
std::mutex& Mutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<int, Device>& Devices()
{
    static auto* devices = new std::map<int, Device>;
    return *devices;
}

// Finds the next definition of name after this library, which the wrappers forward to; each
// wrapper caches the result in a function-local static on first use.
template <typename Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The device number when `path` names one of ours, else -1.
int FakeNumber(const char* path)
{
    // A path qualifies only when it is $FAKE_V4L2_DIR/video followed by a number below the model
    // count. video12 and videoX give -1 and are opened as ordinary files.
    const char* folder = std::getenv("FAKE_V4L2_DIR");
    if (!folder || !path)
        return -1;
    std::string prefix = std::string(folder) + "/video";
    if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0)
        return -1;
    char* end = nullptr;
    long number = std::strtol(path + prefix.size(), &end, 10);
    return *end == '\0' && number >= 0 && size_t(number) < Models().size() ? int(number) : -1;
}

int OpenFake(int number)
{
    const Model& model = Models()[size_t(number)];
    // The counter starts at 1 and nothing reads it, so a real poll() returns at once. The stalled
    // model starts at 0, so polling it waits out the whole timeout.
    int fd = ::eventfd(model.stalls ? 0 : 1, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    Device device{&model};
    // The metadata node has no formats and keeps a zeroed format.
    if (!model.formats.empty()) {
        const Format& first = model.formats.front();
        device.format.pixelformat = first.pixelFormat;
        device.format.width = first.sizes.front().width;
        device.format.height = first.sizes.front().height;
    }
    std::lock_guard lock(Mutex());
    Devices()[fd] = device;
    return fd;
}

// YUYV packs two bytes per pixel: 640x480 gives bytesperline 1280 and sizeimage 614400. Other
// formats report no line length and reserve three bytes per pixel, so MJPEG 352x288 gives 304128.
void SetSize(v4l2_pix_format& format)
{
    const bool yuyv = format.pixelformat == V4L2_PIX_FMT_YUYV;
    format.bytesperline = yuyv ? format.width * 2 : 0;
    format.sizeimage = format.width * format.height * (yuyv ? 2 : 3);
    format.field = V4L2_FIELD_NONE;
}

// Never fails: an unknown pixel format falls back to the model's first format, and a size not
// offered falls back to that format's first size. The result is written back into request, so
// asking for MJPEG 100x100 on device 0 returns MJPEG 640x480.
int SetFormat(Device& device, v4l2_format& request)
{
    const Format* chosen = &device.model->formats.front();
    for (const Format& format : device.model->formats)
        if (format.pixelFormat == request.fmt.pix.pixelformat)
            chosen = &format;
    Size size = chosen->sizes.front();
    for (Size offered : chosen->sizes)
        if (offered.width == request.fmt.pix.width && offered.height == request.fmt.pix.height)
            size = offered;
    device.format.pixelformat = chosen->pixelFormat;
    device.format.width = size.width;
    device.format.height = size.height;
    SetSize(device.format);
    request.fmt.pix = device.format;
    return 0;
}

// A red picture in YUYV, a green one in Motion-JPEG.
size_t FillFrame(const Device& device, void* start)
{
    const v4l2_pix_format& format = device.format;
    if (format.pixelformat == V4L2_PIX_FMT_YUYV) {
        auto* out = static_cast<uint8_t*>(start);
        // Writes only whole four-byte groups up to sizeimage, and reports sizeimage as the bytes
        // used.
        for (size_t at = 0; at + 4 <= format.sizeimage; at += 4) {
            out[at] = 81;
            out[at + 1] = 90;
            out[at + 2] = 81;
            out[at + 3] = 240;
        }
        return format.sizeimage;
    }
    // Each MJPEG frame is compressed afresh with TurboJPEG from an all-green RGB image, at quality
    // 80 with 4:2:2 subsampling.
    std::vector<uint8_t> green(size_t(format.width) * format.height * 3);
    for (size_t at = 0; at < green.size(); at += 3)
        green[at + 1] = 255;
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long bytes = 0;
    tjCompress2(compressor, green.data(), int(format.width), 0, int(format.height), TJPF_RGB, &jpeg, &bytes, TJSAMP_422,
                80, 0);
    // The copy is capped at sizeimage, the length QUERYBUF reports, and the capped count becomes
    // bytesused.
    size_t used = std::min<size_t>(bytes, format.sizeimage);
    std::memcpy(start, jpeg, used);
    tjFree(jpeg);
    tjDestroy(compressor);
    return used;
}

// Returns null for ids not in the table, such as V4L2_CID_HUE, so G_CTRL and S_CTRL fail with
// EINVAL.
const FakeControl* FindControl(uint32_t id)
{
    for (const FakeControl& control : Controls())
        if (control.id == id)
            return &control;
    return nullptr;
}

// Answers by id, or with V4L2_CTRL_FLAG_NEXT_CTRL the next control after it.
int QueryControl(v4l2_queryctrl& query)
{
    // With the flag, id 0 returns brightness and brightness returns contrast, and so on to the
    // pixel-rate control. After that, EINVAL ends the enumeration; disabled controls are still
    // returned, carrying their flag.
    const bool next = query.id & V4L2_CTRL_FLAG_NEXT_CTRL;
    const uint32_t id = query.id & ~uint32_t(V4L2_CTRL_FLAG_NEXT_CTRL);
    for (const FakeControl& control : Controls()) {
        if (next ? control.id > id : control.id == id) {
            query = {};
            query.id = control.id;
            query.type = control.type;
            std::strncpy(reinterpret_cast<char*>(query.name), control.name, sizeof query.name);
            query.minimum = control.minimum;
            query.maximum = control.maximum;
            query.step = control.step;
            query.default_value = control.defaultValue;
            query.flags = control.flags;
            return 0;
        }
    }
    errno = EINVAL;
    return -1;
}

int Dequeue(Device& device, v4l2_buffer& buffer)
{
    // This is checked before readiness, so the vanishing model reports ENODEV on the dequeue after
    // its second frame even without a poll.
    if (device.framesDelivered == device.model->framesBeforeGone) {
        device.gone = true;
        errno = ENODEV;
        return -1;
    }
    if (!device.frameReady) {
        errno = EAGAIN;
        return -1;
    }
    // Takes the lowest-indexed buffer that is both queued and mapped, and unqueues it until the
    // next QBUF.
    for (size_t index = 0; index < device.buffers.size(); ++index) {
        Buffer& candidate = device.buffers[index];
        if (!candidate.queued || !candidate.start)
            continue;
        candidate.queued = false;
        device.frameReady = false;
        buffer.index = uint32_t(index);
        buffer.bytesused = uint32_t(FillFrame(device, candidate.start));
        buffer.length = device.format.sizeimage;
        ++device.framesDelivered;
        return 0;
    }
    // A ready frame with no queued, mapped buffer also gives EAGAIN, and frameReady stays set.
    errno = EAGAIN;
    return -1;
}

// Runs under the mutex that ioctl() holds. Requests it knows but rejects break out of the switch
// to EINVAL; requests it does not know fail with ENOTTY.
int Answer(Device& device, unsigned long request, void* argument)
{
    if (device.gone) {
        errno = ENODEV;
        return -1;
    }
    const Model& model = *device.model;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* capability = static_cast<v4l2_capability*>(argument);
        std::memset(capability, 0, sizeof *capability);
        std::strncpy(reinterpret_cast<char*>(capability->card), model.card, sizeof capability->card - 1);
        std::strcpy(reinterpret_cast<char*>(capability->driver), "fake");
        // The metadata node's missing V4L2_CAP_VIDEO_CAPTURE in device_caps is what tells a caller
        // it is not a camera.
        capability->capabilities = model.caps | V4L2_CAP_DEVICE_CAPS;
        capability->device_caps = model.caps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* description = static_cast<v4l2_fmtdesc*>(argument);
        // An index past the last format gives EINVAL, which ends the caller's enumeration.
        if (description->index >= model.formats.size())
            break;
        description->pixelformat = model.formats[description->index].pixelFormat;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        for (const Format& format : model.formats)
            if (format.pixelFormat == size->pixel_format && size->index < format.sizes.size()) {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete.width = format.sizes[size->index].width;
                size->discrete.height = format.sizes[size->index].height;
                return 0;
            }
        break;
    }
    case VIDIOC_S_FMT:
        return SetFormat(device, *static_cast<v4l2_format*>(argument));
    case VIDIOC_G_FMT:
        static_cast<v4l2_format*>(argument)->fmt.pix = device.format;
        return 0;
    case VIDIOC_REQBUFS: {
        auto* buffers = static_cast<v4l2_requestbuffers*>(argument);
        // The busy model refuses only here, so opening and querying it succeed and buffer
        // allocation fails with EBUSY.
        if (model.busy) {
            errno = EBUSY;
            return -1;
        }
        // Caps the count at four and writes it back; a new request replaces every buffer, clearing
        // queued flags and mappings.
        buffers->count = std::min<uint32_t>(buffers->count, 4);
        device.buffers.assign(buffers->count, {});
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= device.buffers.size())
            break;
        buffer->length = device.format.sizeimage;
        buffer->m.offset = uint32_t(buffer->index * kBufferStride);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= device.buffers.size())
            break;
        // Only marks the buffer; the frame is written at DQBUF time.
        device.buffers[buffer->index].queued = true;
        return 0;
    }
    case VIDIOC_DQBUF:
        return Dequeue(device, *static_cast<v4l2_buffer*>(argument));
    // Streaming keeps no state: readiness comes from poll() and buffers from QBUF.
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        return 0;
    case VIDIOC_QUERYCTRL:
        // Models without controls fail every query with EINVAL, so a caller finds no controls.
        return model.hasControls ? QueryControl(*static_cast<v4l2_queryctrl*>(argument)) : (errno = EINVAL, -1);
    case VIDIOC_QUERYMENU: {
        auto* item = static_cast<v4l2_querymenu*>(argument);
        const char* name = item->id == V4L2_CID_POWER_LINE_FREQUENCY ? MenuItem(item->index) : nullptr;
        if (!model.hasControls || !name)
            break;
        std::strncpy(reinterpret_cast<char*>(item->name), name, sizeof item->name);
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* control = static_cast<v4l2_control*>(argument);
        const FakeControl* known = FindControl(control->id);
        if (!model.hasControls || !known)
            break;
        if (request == VIDIOC_G_CTRL) {
            auto stored = device.controlValues.find(control->id);
            control->value = stored == device.controlValues.end() ? known->defaultValue : stored->second;
            return 0;
        }
        // Exposure advertises 3..2047 but accepts at most 1000, so 1500 is refused and the stored
        // value stays.
        if (control->value < known->minimum || control->value > known->maximum ||
            (control->id == V4L2_CID_EXPOSURE_ABSOLUTE && control->value > 1000))
            break;
        device.controlValues[control->id] = control->value;
        return 0;
    }
    default:
        errno = ENOTTY;
        return -1;
    }
    errno = EINVAL;
    return -1;
}

int OpenOrFake(const char* path, int flags, mode_t mode, int (*real)(const char*, int, ...))
{
    int number = FakeNumber(path);
    if (number >= 0)
        return OpenFake(number);
    return real(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    // The mode argument is passed only with O_CREAT or O_TMPFILE, so it is read only then.
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    static auto real = Real<int (*)(const char*, int, ...)>("open");
    return OpenOrFake(path, flags, mode, real);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    static auto real = Real<int (*)(const char*, int, ...)>("open64");
    return OpenOrFake(path, flags, mode, real);
}

// Drops the fake state under the lock, then closes the descriptor through the real close, which
// for a fake closes its eventfd.
int close(int fd)
{
    {
        std::lock_guard lock(Mutex());
        auto found = Devices().find(fd);
        if (found != Devices().end()) {
            // The mappings stay until munmap, as with a real device.
            Devices().erase(found);
        }
    }
    static auto real = Real<int (*)(int)>("close");
    return real(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    // Every request answered here takes one pointer, so only that pointer is read and forwarded.
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    {
        // The lock is held through Answer and released before any real ioctl.
        std::lock_guard lock(Mutex());
        auto found = Devices().find(fd);
        if (found != Devices().end())
            return Answer(found->second, request, argument);
    }
    static auto real = Real<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, argument);
}

// For a fake descriptor, the address, protection and flags are ignored. A fresh private anonymous
// read-write mapping of the asked length becomes buffer offset / kBufferStride, and Dequeue writes
// frames into it.
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static auto real = Real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    std::lock_guard lock(Mutex());
    auto found = Devices().find(fd);
    if (found == Devices().end())
        return real(address, length, protection, flags, fd, offset);
    Device& device = found->second;
    size_t index = size_t(offset) / kBufferStride;
    // Offsets past the requested buffers, or a vanished device, give MAP_FAILED with EINVAL.
    if (device.gone || index >= device.buffers.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    void* start = real(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start != MAP_FAILED)
        device.buffers[index].start = start;
    return start;
}

// Marks every non-stalled fake in the set as ready before the real poll. Their eventfds are
// already readable, so the call returns at once; the stalled one's eventfd never becomes readable,
// so that poll times out.
int poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    {
        std::lock_guard lock(Mutex());
        for (nfds_t at = 0; at < count; ++at) {
            auto found = Devices().find(fds[at].fd);
            if (found != Devices().end() && !found->second.model->stalls)
                found->second.frameReady = true;
        }
    }
    static auto real = Real<int (*)(pollfd*, nfds_t, int)>("poll");
    return real(fds, count, timeoutMs);
}

// Routes to the mmap above, so fake buffers are served through either name.
void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return mmap(address, length, protection, flags, fd, offset);
}

}  // extern "C"
