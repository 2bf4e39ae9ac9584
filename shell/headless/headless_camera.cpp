/*
 * Stands in for the preview window when there is no display, creating the driver list and the
 * publisher lazily.
 */
#include "shell/headless/headless_camera.h"

#include "server/core/operator_interface.h"

#include <cstdio>
#include <string>

const CaptureDrivers& HeadlessCamera::drivers()
{
    if (!drivers_)
        drivers_.emplace(CaptureDrivers::Find());
    return *drivers_;
}

void HeadlessCamera::Start()
{
    if (!camera_)
        camera_.emplace(loop_, *this, drivers());
    camera_->Start();
}

void HeadlessCamera::SelectDriver(int number)
{
    if (camera_)
        camera_->SelectDriver(number);
}

void HeadlessCamera::ShowMessage(std::string_view text)
{
    std::string line(text);
    // Newlines become spaces so each message stays on one stderr line.
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    std::fprintf(stderr, "%.*s: camera: %s\n", int(kAppTitle.size()), kAppTitle.data(), line.c_str());
}
