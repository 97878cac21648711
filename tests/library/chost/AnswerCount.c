/* A foreign host in plain C: loads the engine library with dlopen, writes many
 * immediate queries at once while a reader thread drains the replies all the
 * time, and counts one answer per line: the line's own answer, or the refusal
 * "*022" when the immediate ring had no room for it. Run as
 *   test_library_chost ThousandLinesAtOnce|FourThreadsOfThreeHundred LIBRARY
 * Exits 0 when every line was answered. */
#define _XOPEN_SOURCE 700
#include <dlfcn.h>
#include <ftw.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    bool (*open)(void);
    bool (*close)(void);
    bool (*puts)(const char*);
    char (*getc)(void);
    int (*avail)(void);
} Channel;

static Channel channel;

/* Queries whose answers on a fresh engine are known. */
static const struct {
    const char* line;
    const char* answer;
} QUERIES[] = {
    {"@M\r", "@M00"}, {"@PX\r", "@PX0"}, {"@LY\r", "@LY0"}, {"@H\r", "@H50"},
    {"@N\r", "@N0"},  {"@OX\r", "@OX100"}, {"@E\r", "@E0"},
};
enum { QUERY_KINDS = sizeof QUERIES / sizeof QUERIES[0] };
static const char* const REFUSED = "*022";

enum { MOST_ANSWERS = 2000, ANSWER_LENGTH = 32 };

typedef struct {
    int expected;
    int count;
    char lines[MOST_ANSWERS][ANSWER_LENGTH];
    int strayBytes; /* single bytes outside a line, such as an acknowledgement */
} Answers;

static Answers answers;

static double Seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Reads until every expected answer is in, or until nothing more has come for
 * a long while (a lost answer never comes). */
static void* ReadAnswers(void* unused)
{
    (void)unused;
    char line[ANSWER_LENGTH];
    int length = 0;
    double lastByte = Seconds();
    while (answers.count < answers.expected && Seconds() - lastByte < 30.0) {
        while (channel.avail() > 0) {
            const char c = channel.getc();
            lastByte = Seconds();
            if (c != '\r') {
                if (length < ANSWER_LENGTH - 1)
                    line[length++] = c;
                continue;
            }
            if (length == 0) {
                ++answers.strayBytes;
                continue;
            }
            line[length] = 0;
            if (answers.count < MOST_ANSWERS)
                memcpy(answers.lines[answers.count], line, (size_t)length + 1);
            ++answers.count;
            length = 0;
        }
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    return NULL;
}

static pthread_t StartReader(int expected)
{
    pthread_t reader;
    answers.expected = expected;
    answers.count = 0;
    answers.strayBytes = 0;
    pthread_create(&reader, NULL, ReadAnswers, NULL);
    return reader;
}

static int failures = 0;

static void Fail(const char* what, int index, const char* got)
{
    fprintf(stderr, "FAILED: %s (answer %d: \"%s\")\n", what, index, got ? got : "");
    ++failures;
}

/* One string of 1,000 queries, the kinds in turn: the answers come in the same
 * order, each one the line's own or a refusal. */
static void ThousandLinesAtOnce(void)
{
    enum { LINES = 1000 };
    static char burst[LINES * 8];
    burst[0] = 0;
    for (int i = 0; i < LINES; ++i)
        strcat(burst, QUERIES[i % QUERY_KINDS].line);
    pthread_t reader = StartReader(LINES);
    channel.puts(burst);
    pthread_join(reader, NULL);
    fprintf(stderr, "%d answers to %d lines\n", answers.count, LINES);
    if (answers.count != LINES)
        Fail("one answer per line", answers.count, "");
    int own = 0;
    for (int i = 0; i < answers.count && i < LINES; ++i) {
        const char* got = answers.lines[i];
        if (strcmp(got, QUERIES[i % QUERY_KINDS].answer) == 0)
            ++own;
        else if (strcmp(got, REFUSED) != 0)
            Fail("the line's own answer or a refusal, in order", i, got);
    }
    /* The immediate ring holds at least 64 lines of four bytes. */
    if (own < 64)
        Fail("at least a ring full of lines answered", own, "");
}

typedef struct {
    int kind;
    int lines;
} Writer;

static void* WriteLines(void* arg)
{
    const Writer* w = (const Writer*)arg;
    for (int i = 0; i < w->lines; ++i)
        channel.puts(QUERIES[w->kind].line);
    return NULL;
}

/* Four threads write 300 queries each, one line per call, all at the same time:
 * every line whole and answered once. */
static void FourThreadsOfThreeHundred(void)
{
    enum { THREADS = 4, LINES = 300 };
    Writer writers[THREADS];
    pthread_t threads[THREADS];
    pthread_t reader = StartReader(THREADS * LINES);
    for (int t = 0; t < THREADS; ++t) {
        writers[t].kind = t;
        writers[t].lines = LINES;
        pthread_create(&threads[t], NULL, WriteLines, &writers[t]);
    }
    for (int t = 0; t < THREADS; ++t)
        pthread_join(threads[t], NULL);
    pthread_join(reader, NULL);
    fprintf(stderr, "%d answers to %d lines\n", answers.count, THREADS * LINES);
    if (answers.count != THREADS * LINES)
        Fail("one answer per line", answers.count, "");
    int perKind[THREADS] = {0};
    for (int i = 0; i < answers.count && i < MOST_ANSWERS; ++i) {
        const char* got = answers.lines[i];
        int kind = -1;
        for (int t = 0; t < THREADS; ++t)
            if (strcmp(got, QUERIES[t].answer) == 0)
                kind = t;
        if (kind >= 0)
            ++perKind[kind];
        else if (strcmp(got, REFUSED) != 0)
            Fail("a written line's own answer or a refusal", i, got);
    }
    for (int t = 0; t < THREADS; ++t)
        if (perKind[t] > LINES)
            Fail("no more answers of a kind than lines of it", perKind[t], QUERIES[t].answer);
}

static int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw)
{
    (void)st;
    (void)flag;
    (void)ftw;
    return remove(path);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s SCENARIO LIBRARY\n", argv[0]);
        return 2;
    }
    char home[] = "/tmp/korvant-chost-XXXXXX";
    if (!mkdtemp(home) || setenv("KORVANT_HOME", home, 1) != 0 || chdir(home) != 0) {
        perror("home");
        return 2;
    }
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    *(void**)&channel.open = dlsym(library, "dx_comm_open");
    *(void**)&channel.close = dlsym(library, "dx_comm_close");
    *(void**)&channel.puts = dlsym(library, "dx_comm_puts");
    *(void**)&channel.getc = dlsym(library, "dx_comm_getc");
    *(void**)&channel.avail = dlsym(library, "dx_comm_avail");
    if (!channel.open || !channel.close || !channel.puts || !channel.getc || !channel.avail) {
        fprintf(stderr, "an export is missing\n");
        return 2;
    }
    channel.open();
    if (strcmp(argv[1], "ThousandLinesAtOnce") == 0) {
        ThousandLinesAtOnce();
    } else if (strcmp(argv[1], "FourThreadsOfThreeHundred") == 0) {
        FourThreadsOfThreeHundred();
    } else {
        fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    channel.close();
    dlclose(library);
    if (chdir("/") == 0)
        nftw(home, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return failures == 0 ? 0 : 1;
}
