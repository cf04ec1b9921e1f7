#include <libv4l2.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "video/CaptureControls.h"
#include "video/V4l2Ioctl.h"

int V4l2Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

namespace {

std::string FixedName(const __u8* name, std::size_t size) {
    const char* s = reinterpret_cast<const char*>(name);
    return std::string(s, strnlen(s, size));
}

class V4l2Controls : public CaptureControls {
  public:
    explicit V4l2Controls(int fd) : fd_(fd) {}

    std::vector<CaptureControl> Query() const override {
        std::vector<CaptureControl> out;
        v4l2_queryctrl q{};
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        // Bounded: a faulty driver that repeats an id ends the walk.
        for (int guard = 0; guard < 1024 && V4l2Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0; ++guard) {
            if (q.type != V4L2_CTRL_TYPE_CTRL_CLASS) out.push_back(Describe(q));
            const uint32_t last = q.id;
            q = v4l2_queryctrl{};
            q.id = last | V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return out;
    }

    bool Set(uint32_t id, int value) override {
        v4l2_control c{};
        c.id = id;
        c.value = value;
        return V4l2Ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
    }

  private:
    CaptureControl Describe(const v4l2_queryctrl& q) const {
        CaptureControl c;
        c.id = q.id;
        c.name = FixedName(q.name, sizeof q.name);
        switch (q.type) {
            case V4L2_CTRL_TYPE_INTEGER:
                c.kind = CaptureControl::Kind::Integer;
                break;
            case V4L2_CTRL_TYPE_BOOLEAN:
                c.kind = CaptureControl::Kind::Boolean;
                break;
            case V4L2_CTRL_TYPE_MENU:
                c.kind = CaptureControl::Kind::Menu;
                break;
            default:
                c.kind = CaptureControl::Kind::Other;
                break;
        }
        c.minimum = q.minimum;
        c.maximum = q.maximum;
        c.step = q.step > 0 ? q.step : 1;
        c.defaultValue = q.default_value;
        c.disabled = (q.flags & V4L2_CTRL_FLAG_DISABLED) != 0;
        c.readOnly = (q.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
        v4l2_control v{};
        v.id = q.id;
        c.value = V4l2Ioctl(fd_, VIDIOC_G_CTRL, &v) == 0 ? v.value : q.default_value;
        if (c.kind == CaptureControl::Kind::Menu && q.maximum >= q.minimum &&
            q.maximum - q.minimum < 256) {
            for (int i = q.minimum; i <= q.maximum; ++i) {
                v4l2_querymenu m{};
                m.id = q.id;
                m.index = static_cast<__u32>(i);
                if (V4l2Ioctl(fd_, VIDIOC_QUERYMENU, &m) == 0)  // menus may have gaps
                    c.items.emplace_back(i, FixedName(m.name, sizeof m.name));
            }
        }
        return c;
    }

    int fd_;
};

}  // namespace

std::unique_ptr<CaptureControls> MakeV4l2Controls(int fd) {
    return std::make_unique<V4l2Controls>(fd);
}
