/*
 * Finds and drives Video4Linux2 capture devices through ioctl calls that are retried when a signal
 * interrupts them. Connect opens a node, checks it can stream video capture, reads what dialogs it
 * could offer, tries YUYV then Motion-JPEG at the largest size within 640x480, then maps the
 * driver's buffers, queues them and starts streaming. Grab hands back frames that piled up, polls
 * for the next, converts it into the bitmap and queues its buffer again. SetFormat must stop
 * streaming and release the buffers before asking for another format. Controls are read afresh
 * from the device on each call.
 */
#include "webcam/v4l2_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace {

constexpr uint32_t kBufferCount = 4;
// The formats we can turn into bitmaps, the cheaper first.
constexpr uint32_t kKnownFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};

// The errno callers read after a failure is the one from the last attempt.
int Control(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Errors that mean the device has been unplugged or its descriptor is unusable; Grab reports Gone
// for these when a buffer cannot be queued again.
bool IsGoneError(int error)
{
    return error == ENODEV || error == EIO || error == ENXIO || error == EBADF;
}

// The device's number from "videoN", or -1.
int VideoNumber(std::string_view name)
{
    // "video" alone has no number, and from_chars must consume the whole rest, so "video10" gives
    // 10 while "video0p" gives -1.
    if (!name.starts_with("video") || name.size() == 5)
        return -1;
    int number = -1;
    auto [end, error] = std::from_chars(name.data() + 5, name.data() + name.size(), number);
    return error == std::errc() && end == name.data() + name.size() ? number : -1;
}

uint32_t DeviceCaps(const v4l2_capability& capability)
{
    // device_caps describes this node only when the driver sets V4L2_CAP_DEVICE_CAPS; otherwise
    // the whole driver's capabilities are the only answer.
    return (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
}

std::string CardName(const v4l2_capability& capability)
{
    const char* card = reinterpret_cast<const char*>(capability.card);
    // The card name need not be NUL-terminated within its array, so strnlen bounds it.
    return std::string(card, ::strnlen(card, sizeof capability.card));
}

bool CanStreamVideo(int fd, std::string& description)
{
    v4l2_capability capability{};
    if (Control(fd, VIDIOC_QUERYCAP, &capability) != 0)
        return false;
    const uint32_t caps = DeviceCaps(capability);
    description = CardName(capability);
    // Streaming is required as well as capture because frames are taken only through mmap buffers.
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

bool Offers(int fd, uint32_t pixelFormat)
{
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Formats are enumerated by index until the driver refuses the next one.
    for (; Control(fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
        if (description.pixelformat == pixelFormat)
            return true;
    return false;
}

uint64_t Area(FrameSize size)
{
    // Widened to 64 bits so that large sizes cannot overflow when multiplied.
    return uint64_t(size.width) * uint64_t(size.height);
}

bool Fits(FrameSize size, FrameSize limit)
{
    return size.width > 0 && size.height > 0 && size.width <= limit.width && size.height <= limit.height;
}

// The largest size the device offers for the format within `limit`; the
// limit itself when the device does not say.
FrameSize LargestSize(int fd, uint32_t pixelFormat, FrameSize limit)
{
    v4l2_frmsizeenum size{};
    size.pixel_format = pixelFormat;
    if (Control(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
        return limit;
    // For a stepwise or continuous range the limit is clamped into the range and rounded down onto
    // the step from the minimum: with 160 to 1280 in steps of 16, a wanted 650 gives 650 - (490 %
    // 16) = 640.
    if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
        const v4l2_frmsize_stepwise& range = size.stepwise;
        auto pick = [](uint32_t want, uint32_t low, uint32_t high, uint32_t step) {
            uint32_t value = std::clamp(want, low, high);
            return step > 1 ? value - (value - low) % step : value;
        };
        return {int(pick(uint32_t(limit.width), range.min_width, range.max_width, range.step_width)),
                int(pick(uint32_t(limit.height), range.min_height, range.max_height, range.step_height))};
    }
    // The smallest offered size is the fallback when none fits the limit: with 1920x1080 and
    // 1280x720 only, a 640x480 limit yields 1280x720; with 1280x720, 640x480 and 320x240 it yields
    // 640x480.
    FrameSize best;
    FrameSize smallest{int(size.discrete.width), int(size.discrete.height)};
    for (; Control(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        FrameSize offered{int(size.discrete.width), int(size.discrete.height)};
        if (Fits(offered, limit) && Area(offered) > Area(best))
            best = offered;
        if (Area(offered) < Area(smallest))
            smallest = offered;
    }
    return best.width > 0 ? best : smallest;
}

// More than one format or size to choose from.
bool HasChoices(int fd)
{
    // A second format index existing is already a choice; with one format, a size range or a
    // second discrete size is.
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    description.index = 1;
    if (Control(fd, VIDIOC_ENUM_FMT, &description) == 0)
        return true;
    description.index = 0;
    if (Control(fd, VIDIOC_ENUM_FMT, &description) != 0)
        return false;
    v4l2_frmsizeenum size{};
    size.pixel_format = description.pixelformat;
    if (Control(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
        return false;
    size.index = 1;
    return size.type != V4L2_FRMSIZE_TYPE_DISCRETE || Control(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0;
}

// The controls that change how the picture looks; the others are about how
// the camera takes it.
constexpr uint32_t kDisplayControls[] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION,
                                         V4L2_CID_HUE,        V4L2_CID_GAMMA,    V4L2_CID_SHARPNESS};

ControlGroup GroupOf(uint32_t id)
{
    return std::find(std::begin(kDisplayControls), std::end(kDisplayControls), id) != std::end(kDisplayControls)
               ? ControlGroup::Display
               : ControlGroup::Source;
}

std::optional<ControlKind> KindOf(uint32_t type)
{
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
        return ControlKind::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
        return ControlKind::Boolean;
    case V4L2_CTRL_TYPE_MENU:
        return ControlKind::Menu;
    default:
        return std::nullopt;  // buttons, 64-bit, strings, class titles: nothing to set here
    }
}

std::string ControlName(const v4l2_queryctrl& query)
{
    const char* name = reinterpret_cast<const char*>(query.name);
    return std::string(name, ::strnlen(name, sizeof query.name));
}

void ReadChoices(int fd, const v4l2_queryctrl& query, DriverControl& control)
{
    // Menu indices may have gaps; indices the driver refuses to describe are left out of the
    // choices.
    for (int32_t index = query.minimum; index <= query.maximum; ++index) {
        v4l2_querymenu item{};
        item.id = query.id;
        item.index = uint32_t(index);
        if (Control(fd, VIDIOC_QUERYMENU, &item) == 0) {
            const char* label = reinterpret_cast<const char*>(item.name);
            control.choices.emplace_back(index, std::string(label, ::strnlen(label, sizeof item.name)));
        }
    }
}

// The device's controls of one group that can be set, in the device's order.
std::vector<DriverControl> ReadControls(int fd, ControlGroup group)
{
    std::vector<DriverControl> controls;
    v4l2_queryctrl query{};
    // The next-control flag with id 0 asks for the first control; each answer's id with the flag
    // added asks for the one after it.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    uint32_t previous = 0;
    // A driver that does not move on would loop for ever: ids only grow.
    while (Control(fd, VIDIOC_QUERYCTRL, &query) == 0 && query.id > previous) {
        previous = query.id;
        std::optional<ControlKind> kind = KindOf(query.type);
        if (kind && !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
            GroupOf(query.id) == group) {
            // The value starts at the default and is replaced by the device's current value when
            // it can be read; a step of 0 becomes 1.
            DriverControl control{query.id,
                                  ControlName(query),
                                  *kind,
                                  query.minimum,
                                  query.maximum,
                                  std::max(query.step, 1),
                                  query.default_value,
                                  query.default_value,
                                  {}};
            v4l2_control current{query.id, 0};
            if (Control(fd, VIDIOC_G_CTRL, &current) == 0)
                control.value = current.value;
            if (*kind == ControlKind::Menu)
                ReadChoices(fd, query, control);
            controls.push_back(std::move(control));
        }
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

}  // namespace

// Entries named videoN are sorted by their number, so video2 precedes video10, unlike a sort by
// name. Each is opened read-write and non-blocking and kept only when it can stream capture;
// `limit` counts the devices kept, not the entries tried, and nodes that fail to open are skipped.
std::vector<V4l2Device> FindV4l2Devices(const std::string& folder, size_t limit)
{
    std::vector<std::pair<int, std::string>> numbered;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            int number = VideoNumber(entry->d_name);
            if (number >= 0)
                numbered.emplace_back(number, folder + "/" + entry->d_name);
        }
        ::closedir(listing);
    }
    std::sort(numbered.begin(), numbered.end());

    std::vector<V4l2Device> devices;
    for (const auto& [number, path] : numbered) {
        if (devices.size() >= limit)
            break;
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        std::string description;
        if (fd && CanStreamVideo(fd.get(), description))
            devices.push_back({path, description});
    }
    return devices;
}

// On failure the caller reads errno: from open, or ENODEV when the node cannot stream capture.
std::unique_ptr<V4l2Driver> V4l2Driver::Connect(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    std::string description;
    if (!fd)
        return nullptr;
    if (!CanStreamVideo(fd.get(), description)) {
        errno = ENODEV;
        return nullptr;
    }
    // The driver object exists before a format is chosen because RequestFormat needs its
    // descriptor; if streaming then fails, destroying it unmaps whatever buffers were already
    // mapped.
    std::unique_ptr<V4l2Driver> driver(new V4l2Driver(std::move(fd)));
    driver->caps_ = driver->ReadCaps();
    if (!driver->ChooseFormat())
        return driver;  // connected, but grabs answer Unsupported until another format is chosen
    if (!driver->StartStreaming())
        return nullptr;
    return driver;
}

V4l2Driver::~V4l2Driver()
{
    StopStreaming();
}

bool V4l2Driver::ChooseFormat()
{
    // YUYV is tried before Motion-JPEG; RequestFormat answers false when the device substituted a
    // format that cannot be decoded.
    for (uint32_t wanted : kKnownFormats)
        if (Offers(fd_.get(), wanted) && RequestFormat({wanted, LargestSize(fd_.get(), wanted, kLargestDefaultSize)}))
            return true;
    // With neither accepted, the device's current format is recorded so that Format and Size still
    // report what it delivers.
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Control(fd_.get(), VIDIOC_G_FMT, &current) == 0) {
        pixelFormat_ = current.fmt.pix.pixelformat;
        size_ = {int(current.fmt.pix.width), int(current.fmt.pix.height)};
    }
    return false;
}

bool V4l2Driver::RequestFormat(const FrameFormat& wanted)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = wanted.pixelFormat;
    format.fmt.pix.width = uint32_t(wanted.size.width);
    format.fmt.pix.height = uint32_t(wanted.size.height);
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (Control(fd_.get(), VIDIOC_S_FMT, &format) != 0)
        return false;
    // The driver may adjust any field: what it answers is what comes.
    pixelFormat_ = format.fmt.pix.pixelformat;
    size_ = {int(format.fmt.pix.width), int(format.fmt.pix.height)};
    // A zero or short bytesperline answer becomes width*2, the length of a YUYV row.
    bytesPerLine_ = std::max<size_t>(format.fmt.pix.bytesperline, size_t(size_.width) * 2);
    return std::find(std::begin(kKnownFormats), std::end(kKnownFormats), pixelFormat_) != std::end(kKnownFormats);
}

std::vector<FrameFormat> V4l2Driver::Formats() const
{
    std::vector<FrameFormat> formats;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Each discrete size of each format is one entry; a size range contributes a single entry, its
    // best fit within 640x480.
    for (; Control(fd_.get(), VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
        v4l2_frmsizeenum size{};
        size.pixel_format = description.pixelformat;
        for (; Control(fd_.get(), VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
                formats.push_back(
                    {description.pixelformat, LargestSize(fd_.get(), description.pixelformat, kLargestDefaultSize)});
                break;
            }
            formats.push_back({description.pixelformat, {int(size.discrete.width), int(size.discrete.height)}});
        }
    }
    return formats;
}

bool V4l2Driver::SetFormat(const FrameFormat& format)
{
    // The buffers are sized for the old format: streaming starts afresh.
    StopStreaming();
    // A request for zero buffers frees the driver's buffers, which must be gone before S_FMT is
    // accepted; its result is not checked.
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Control(fd_.get(), VIDIOC_REQBUFS, &release);
    bool known = RequestFormat(format);
    if (known && !StartStreaming())
        StopStreaming();
    // True only when streaming resumed with exactly the format asked for; a size the driver
    // adjusted stays in effect but answers false.
    return known && streaming_ && Format() == format;
}

bool V4l2Driver::StartStreaming()
{
    const int fd = fd_.get();
    v4l2_requestbuffers request{};
    // The driver may grant another count and writes it back; zero granted buffers means no
    // streaming.
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Control(fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return false;
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (Control(fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return false;
        // Each mapping is recorded before the buffer is queued, so StopStreaming unmaps it even
        // when a later step fails.
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (start == MAP_FAILED)
            return false;
        buffers_.push_back({start, buffer.length});
        if (!Requeue(int(index)))
            return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming is switched on only once every buffer is queued.
    streaming_ = Control(fd, VIDIOC_STREAMON, &type) == 0;
    return streaming_;
}

void V4l2Driver::StopStreaming()
{
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Control(fd_.get(), VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (const Buffer& buffer : buffers_)
        ::munmap(buffer.start, buffer.length);
    buffers_.clear();
}

DriverCaps V4l2Driver::ReadCaps() const
{
    // The three answers are whether there are source controls, whether there is a format or size
    // to choose, and whether there are display controls.
    return {!Controls(ControlGroup::Source).empty(), HasChoices(fd_.get()), !Controls(ControlGroup::Display).empty()};
}

std::vector<DriverControl> V4l2Driver::Controls(ControlGroup group) const
{
    return ReadControls(fd_.get(), group);
}

bool V4l2Driver::SetControl(uint32_t id, int32_t value)
{
    v4l2_control control{id, value};
    return Control(fd_.get(), VIDIOC_S_CTRL, &control) == 0;
}

int V4l2Driver::Dequeue(uint32_t& bytesUsed)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // On the non-blocking descriptor EAGAIN means no buffer is filled yet, answered -1; any other
    // failure answers -2.
    if (Control(fd_.get(), VIDIOC_DQBUF, &buffer) != 0)
        return errno == EAGAIN ? -1 : -2;
    if (buffer.index >= buffers_.size())
        return -2;
    const uint32_t length = uint32_t(buffers_[buffer.index].length);
    // A bytesused of 0 counts as the whole buffer, and larger values are clamped so Convert never
    // reads past the mapping.
    bytesUsed = buffer.bytesused == 0 ? length : std::min(buffer.bytesused, length);
    return int(buffer.index);
}

bool V4l2Driver::Requeue(int index)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = uint32_t(index);
    return Control(fd_.get(), VIDIOC_QBUF, &buffer) == 0;
}

GrabStatus V4l2Driver::Grab(DibImage& frame, int timeoutMs)
{
    if (!streaming_)
        return GrabStatus::Unsupported;
    // Frames that waited since the last grab are old: give them back and
    // take the next one the camera delivers.
    uint32_t bytesUsed = 0;
    // At most one pass over the buffers: with four buffers and three filled since the last tick,
    // three are dequeued and queued again and the fourth Dequeue answers -1.
    for (size_t stale = 0; stale < buffers_.size(); ++stale) {
        int index = Dequeue(bytesUsed);
        if (index == -2)
            return GrabStatus::Gone;
        if (index == -1)
            break;
        if (!Requeue(index))
            return GrabStatus::Gone;
    }
    // A signal restarts the wait with the full timeout.
    pollfd ready{fd_.get(), POLLIN, 0};
    int polled;
    do
        polled = ::poll(&ready, 1, timeoutMs);
    while (polled < 0 && errno == EINTR);
    if (polled == 0)
        return GrabStatus::Stalled;
    if (polled < 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return GrabStatus::Gone;
    // poll may report readable while no buffer can be dequeued; that is answered like a timeout.
    int index = Dequeue(bytesUsed);
    if (index == -1)
        return GrabStatus::Stalled;
    if (index == -2)
        return GrabStatus::Gone;
    // The buffer is converted before it is queued again, since the device may refill it once
    // queued; a requeue that fails for another reason still returns the frame.
    bool converted = Convert(buffers_[size_t(index)], bytesUsed, frame);
    if (!Requeue(index) && IsGoneError(errno))
        return GrabStatus::Gone;
    // A damaged frame is skipped like a late one.
    return converted ? GrabStatus::Ok : GrabStatus::Stalled;
}

bool V4l2Driver::Convert(const Buffer& buffer, uint32_t bytesUsed, DibImage& frame)
{
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(buffer.start), bytesUsed);
    // Any format other than Motion-JPEG is decoded as YUYV with the negotiated size and stride.
    if (pixelFormat_ == V4L2_PIX_FMT_MJPEG)
        return mjpeg_.Decode(bytes, frame);
    return YuyvToDib(bytes, size_.width, size_.height, bytesPerLine_, frame);
}
