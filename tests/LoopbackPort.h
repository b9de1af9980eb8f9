// A port of 127.0.0.1 that nothing uses now, for a server a test or a
// benchmark starts.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline int freeLoopbackPort (int type = SOCK_STREAM)
{
    const int fd = socket (AF_INET, type, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (a);
    bind (fd, (sockaddr*) &a, sizeof (a));
    getsockname (fd, (sockaddr*) &a, &length);
    close (fd);
    return ntohs (a.sin_port);
}
