// SPDX-License-Identifier: GPL-3.0-or-later

// A tiny hidapi client linked against the real library, so that a test can preload the stand-in
// into a separate process the way it is preloaded into the program.
//   emulator_preload_probe <serial> [<report hex> ...]
// Prints one line per enumerated record ("record <path> <serial> <manufacturer> <product>"),
// then, for every report given, writes it and prints the answer's hex ("answer <hex>", or
// "answer none" when 20 non-blocking reads bring nothing), and closes.
#include <hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t *text)
{
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

std::vector<unsigned char> fromHex(const std::string &hex)
{
    std::vector<unsigned char> bytes(64, 0);
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < bytes.size(); i += 2)
        bytes[i / 2] = static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    hid_device_info *records = hid_enumerate(0x0483, 0xA26A);
    for (hid_device_info *r = records; r; r = r->next)
        std::printf("record %s %s %s %s\n", r->path ? r->path : "(null)", narrow(r->serial_number).c_str(),
                    narrow(r->manufacturer_string).c_str(), narrow(r->product_string).c_str());
    hid_free_enumeration(records);

    const std::wstring serial(argv[1], argv[1] + std::string(argv[1]).size());
    hid_device *device = hid_open(0x0483, 0xA26A, serial.c_str());
    if (!device) {
        std::printf("open failed\n");
        return 1;
    }
    hid_set_nonblocking(device, 1);
    for (int i = 2; i < argc; ++i) {
        const std::vector<unsigned char> report = fromHex(argv[i]);
        hid_write(device, report.data(), report.size());
        unsigned char in[64] = {};
        int n = 0;
        for (int poll = 0; poll < 20 && n == 0; ++poll)
            n = hid_read(device, in, sizeof in);
        std::printf("answer ");
        if (n <= 0)
            std::printf("none");
        for (int b = 0; b < n; ++b)
            std::printf("%02x", in[b]);
        std::printf("\n");
    }
    hid_close(device);
    return 0;
}
