// SPDX-License-Identifier: GPL-3.0-or-later
// The program's hidapi, loaded the first time it looks for or talks to a HID reader instead of
// at every start: a start on a serial port (--port) never loads hidapi and libudev. Linked into
// the program alone; the tests link the emulator's stand-in in its place, and the umockdev test
// links the real library.
//
// A hidapi already in the process comes first: the stand-in that the process tests and the
// benchmarks preload (LD_PRELOAD) answers as it did when the program linked the library.
#include <hidapi.h>

#include <dlfcn.h>

#include <cstdio>

namespace {

struct Hidapi
{
    decltype(&::hid_enumerate) enumerate = nullptr;
    decltype(&::hid_free_enumeration) freeEnumeration = nullptr;
    decltype(&::hid_open_path) openPath = nullptr;
    decltype(&::hid_set_nonblocking) setNonblocking = nullptr;
    decltype(&::hid_read) read = nullptr;
    decltype(&::hid_write) write = nullptr;
    decltype(&::hid_close) close = nullptr;
};

template <typename Function> void resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
}

const Hidapi &hidapi()
{
    static const Hidapi loaded = [] {
        Hidapi api;
        void *library = RTLD_NEXT;
        if (!dlsym(library, "hid_enumerate")) {
            library = dlopen(VIREO_HIDAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                // Without it no HID reader is found; serial readers still work.
                std::fprintf(stderr, "vireocfg: %s\n", dlerror());
                return api;
            }
        }
        resolve(library, "hid_enumerate", api.enumerate);
        resolve(library, "hid_free_enumeration", api.freeEnumeration);
        resolve(library, "hid_open_path", api.openPath);
        resolve(library, "hid_set_nonblocking", api.setNonblocking);
        resolve(library, "hid_read", api.read);
        resolve(library, "hid_write", api.write);
        resolve(library, "hid_close", api.close);
        return api;
    }();
    return loaded;
}

} // namespace

// What a failing call of the library returns, when the library is missing.
extern "C" {

hid_device_info *hid_enumerate(unsigned short vendorId, unsigned short productId)
{
    const auto call = hidapi().enumerate;
    return call ? call(vendorId, productId) : nullptr;
}

void hid_free_enumeration(hid_device_info *devices)
{
    if (const auto call = hidapi().freeEnumeration)
        call(devices);
}

hid_device *hid_open_path(const char *path)
{
    const auto call = hidapi().openPath;
    return call ? call(path) : nullptr;
}

int hid_set_nonblocking(hid_device *device, int nonblock)
{
    const auto call = hidapi().setNonblocking;
    return call ? call(device, nonblock) : -1;
}

int hid_read(hid_device *device, unsigned char *data, size_t length)
{
    const auto call = hidapi().read;
    return call ? call(device, data, length) : -1;
}

int hid_write(hid_device *device, const unsigned char *data, size_t length)
{
    const auto call = hidapi().write;
    return call ? call(device, data, length) : -1;
}

void hid_close(hid_device *device)
{
    if (const auto call = hidapi().close)
        call(device);
}

} // extern "C"
