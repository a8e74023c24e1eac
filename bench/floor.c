/* The least a page job can do on a tree: walk it with readdir and statx on
 * 16 threads, then write as many bytes as the page has, in 1 MiB writes,
 * with one fdatasync and a rename over the target. bench/run.sh times the
 * page against it.
 *
 *   floor TREE TARGET BYTES
 *
 * Prints the number of entries seen on standard error. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kThreads = 16, kWrite = 1 << 20 };

/* Guards the stack, its counters, busy and entries. main touches them without it only before the
   threads start and after they are joined. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static char** stack;
static size_t count, room;
/* Workers now inside walk. Each may still push folders, so an empty stack ends the job only when
   this is 0 too. */
static int busy;
static long entries;

static void push(char* path) {
  if (count == room) {
    room = room ? room * 2 : 1024;
    stack = realloc(stack, room * sizeof *stack);
    if (!stack) abort();
  }
  stack[count++] = path;
}

static void walk(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  long seen = 0;
  size_t length = strlen(path);
  struct dirent* entry;
  while ((entry = readdir(dir))) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    struct statx status;
    /* Looked up relative to fd, so the kernel need not resolve the whole path again. A link to a
       folder is counted but not entered, which also keeps link loops out. An entry that fails here
       is not counted. */
    if (statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &status))
      continue;
    ++seen;
    if (S_ISDIR(status.stx_mode)) {
      size_t name = strlen(entry->d_name);
      /* Two bytes more for the slash and the NUL: "a/b" and "cd" need 3 + 2 + 2 = 7. */
      char* sub = malloc(length + name + 2);
      if (!sub) abort();
      memcpy(sub, path, length);
      sub[length] = '/';
      memcpy(sub + length + 1, entry->d_name, name + 1);
      pthread_mutex_lock(&lock);
      push(sub);
      pthread_cond_signal(&more);
      pthread_mutex_unlock(&lock);
    }
  }
  /* Closes fd as well, since fdopendir took it over. */
  closedir(dir);
  pthread_mutex_lock(&lock);
  entries += seen;
  pthread_mutex_unlock(&lock);
}

static void* worker(void* unused) {
  (void)unused;
  pthread_mutex_lock(&lock);
  for (;;) {
    while (count == 0 && busy > 0) pthread_cond_wait(&more, &lock);
    if (count == 0) break;
    char* path = stack[--count];
    ++busy;
    pthread_mutex_unlock(&lock);
    walk(path);
    free(path);
    pthread_mutex_lock(&lock);
    /* The last busy worker with nothing left wakes all sleepers; otherwise they would wait for
       ever and the joins would hang. */
    if (--busy == 0 && count == 0) pthread_cond_broadcast(&more);
  }
  pthread_mutex_unlock(&lock);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floor TREE TARGET BYTES\n");
    return 2;
  }
  long long bytes = atoll(argv[3]);
  push(strdup(argv[1]));
  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, worker, NULL);
  for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);

  size_t length = strlen(argv[2]);
  char* temporary = malloc(length + 6);
  if (!temporary) abort();
  memcpy(temporary, argv[2], length);
  memcpy(temporary + length, ".part", 6);
  int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    perror(temporary);
    return 1;
  }
  static char block[kWrite];
  memset(block, 'x', sizeof block);
  while (bytes > 0) {
    /* The last write is the remainder: 2621440 bytes go out as 1048576, 1048576 and 524288. */
    size_t step = bytes < kWrite ? (size_t)bytes : kWrite;
    if (write(out, block, step) != (ssize_t)step) {
      perror("write");
      return 1;
    }
    bytes -= (long long)step;
  }
  /* The data reaches the disk before the rename, so the target name is not given to a page whose
     bytes are still unwritten. */
  if (fdatasync(out) || close(out) || rename(temporary, argv[2])) {
    perror(argv[2]);
    return 1;
  }
  fprintf(stderr, "%ld\n", entries);
  return 0;
}
