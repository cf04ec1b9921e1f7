// One libv4l2 ioctl, repeated while a signal interrupts it.
#pragma once

int V4l2Ioctl(int fd, unsigned long request, void* arg);
