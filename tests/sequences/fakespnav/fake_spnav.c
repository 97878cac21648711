/* A stand-in for the 3D mouse's client library: the test scripts the events
   it hands out; each queued event makes the socket readable by one byte. */
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

struct fake_event {
    int type;
    int v[7];
};

static struct fake_event queue[64];
static int head, tail;
static int fds[2] = {-1, -1};
static int fail_open;
static int open_calls;
static double sensitivity;

void fake_spnav_fail_open(int fail) { fail_open = fail; }
int fake_spnav_open_calls(void) { return open_calls; }
double fake_spnav_sensitivity(void) { return sensitivity; }

/* type 1 motion (x, y, z, rx, ry, rz), type 2 button (press, bnum). */
void fake_spnav_push(int type, int a, int b, int c, int d, int e, int f)
{
    struct fake_event *ev = &queue[tail % 64];
    ev->type = type;
    ev->v[0] = a; ev->v[1] = b; ev->v[2] = c; ev->v[3] = d; ev->v[4] = e; ev->v[5] = f; ev->v[6] = 0;
    ++tail;
    if (fds[1] >= 0) {
        char byte = 1;
        (void)!write(fds[1], &byte, 1);
    }
}

int spnav_open(void)
{
    ++open_calls;
    if (fail_open)
        return -1;
    if (fds[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    return 0;
}

int spnav_close(void)
{
    if (fds[0] >= 0) {
        close(fds[0]);
        close(fds[1]);
    }
    fds[0] = fds[1] = -1;
    head = tail = 0;
    return 0;
}

int spnav_fd(void) { return fds[0]; }

int spnav_sensitivity(double s)
{
    sensitivity = s;
    return 0;
}

int spnav_poll_event(void *event)
{
    if (head == tail)
        return 0;
    char byte;
    (void)!read(fds[0], &byte, 1);
    struct fake_event *ev = &queue[head % 64];
    ++head;
    int *out = (int *)event;
    memset(event, 0, 8 * sizeof(int));
    out[0] = ev->type;
    if (ev->type == 1) {
        memcpy(out + 1, ev->v, 6 * sizeof(int));
    } else {
        out[1] = ev->v[0];
        out[2] = ev->v[1];
    }
    return ev->type;
}
