// SPDX-License-Identifier: GPL-3.0-or-later
// The program's libevdev, loaded the first time the window takes a HID reader's keyboard instead
// of at every start, as hidapi is (hidapi_on_demand.cpp). Linked into the program alone, which
// then needs no libevdev at exec; vireoctl and the tests link the library itself.
#include <libevdev/libevdev.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace {

struct Evdev
{
    decltype(&::libevdev_new_from_fd) newFromFd = nullptr;
    decltype(&::libevdev_free) free = nullptr;
    decltype(&::libevdev_grab) grab = nullptr;
    decltype(&::libevdev_next_event) nextEvent = nullptr;
    decltype(&::libevdev_has_event_code) hasEventCode = nullptr;
    decltype(&::libevdev_get_event_value) getEventValue = nullptr;
};

template <typename Function> void resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
}

const Evdev &evdev()
{
    static const Evdev loaded = [] {
        Evdev api;
        void *library = dlopen(VIREO_EVDEV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // Without it a HID reader's cards are not shown; nothing else needs it.
            std::fprintf(stderr, "vireocfg: %s\n", dlerror());
            return api;
        }
        resolve(library, "libevdev_new_from_fd", api.newFromFd);
        resolve(library, "libevdev_free", api.free);
        resolve(library, "libevdev_grab", api.grab);
        resolve(library, "libevdev_next_event", api.nextEvent);
        resolve(library, "libevdev_has_event_code", api.hasEventCode);
        resolve(library, "libevdev_get_event_value", api.getEventValue);
        return api;
    }();
    return loaded;
}

} // namespace

// What a failing call of the library returns, when the library is missing.
extern "C" {

int libevdev_new_from_fd(int fd, struct libevdev **dev)
{
    const auto call = evdev().newFromFd;
    return call ? call(fd, dev) : -ENOSYS;
}

void libevdev_free(struct libevdev *dev)
{
    if (const auto call = evdev().free)
        call(dev);
}

int libevdev_grab(struct libevdev *dev, enum libevdev_grab_mode grab)
{
    const auto call = evdev().grab;
    return call ? call(dev, grab) : -ENOSYS;
}

int libevdev_next_event(struct libevdev *dev, unsigned int flags, struct input_event *ev)
{
    const auto call = evdev().nextEvent;
    return call ? call(dev, flags, ev) : -ENOSYS;
}

int libevdev_has_event_code(const struct libevdev *dev, unsigned int type, unsigned int code)
{
    const auto call = evdev().hasEventCode;
    return call ? call(dev, type, code) : 0;
}

int libevdev_get_event_value(const struct libevdev *dev, unsigned int type, unsigned int code)
{
    const auto call = evdev().getEventValue;
    return call ? call(dev, type, code) : 0;
}
}
