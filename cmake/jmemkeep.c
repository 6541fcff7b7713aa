/* libjpeg's system memory part for the Windows build, in place of libjpeg-turbo's jmemnobs.c:
 * small objects from the C heap as there, large ones (a progressive picture's coefficients, tens
 * of megabytes) mapped apart and kept for the next picture. The Windows heap maps every block
 * over about half a megabyte afresh and hands it back on free, so each picture would pay a page
 * fault for every page of its work areas. jr_jpeg_release_kept() hands back what is kept; the
 * program calls it when a run ends. */
#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jmemsys.h"

#include <windows.h>

void jr_jpeg_release_kept(void);

/* At least this large, an object is mapped apart; the heap serves smaller ones well. */
#define KEEP_FROM ((size_t)256 << 10)
#define GRANULE ((size_t)64 << 10)
#define KEPT_MOST 32
#define KEPT_BYTES_MOST ((size_t)512 << 20)

typedef struct {
  void *p;
  size_t size;
} kept_block;

static SRWLOCK lock = SRWLOCK_INIT;
static kept_block kept[KEPT_MOST];
static int kept_count;
static size_t kept_bytes;

static size_t rounded(size_t size)
{
  return size > (size_t)-1 - GRANULE ? 0 : (size + GRANULE - 1) & ~(GRANULE - 1);
}

/* Drops every kept block; the lock is held. */
static void drop_kept(void)
{
  int i;

  for (i = 0; i < kept_count; i++)
    VirtualFree(kept[i].p, 0, MEM_RELEASE);
  kept_count = 0;
  kept_bytes = 0;
}

GLOBAL(void *)
jpeg_get_small(j_common_ptr cinfo, size_t sizeofobject)
{
  return (void *)malloc(sizeofobject);
}

GLOBAL(void)
jpeg_free_small(j_common_ptr cinfo, void *object, size_t sizeofobject)
{
  free(object);
}

GLOBAL(void *)
jpeg_get_large(j_common_ptr cinfo, size_t sizeofobject)
{
  size_t size;
  void *p = NULL;
  int i, best = -1;

  if (sizeofobject < KEEP_FROM)
    return (void *)malloc(sizeofobject);
  size = rounded(sizeofobject);
  if (size == 0)
    return NULL;
  AcquireSRWLockExclusive(&lock);
  /* The smallest kept block that is large enough and at most half as large again. */
  for (i = 0; i < kept_count; i++)
    if (kept[i].size >= size && kept[i].size - size <= size / 2 &&
        (best < 0 || kept[i].size < kept[best].size))
      best = i;
  if (best >= 0) {
    p = kept[best].p;
    kept_bytes -= kept[best].size;
    kept[best] = kept[--kept_count];
  }
  ReleaseSRWLockExclusive(&lock);
  if (p)
    return p;
  p = VirtualAlloc(NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) {
    /* What is kept may be what stands in the way. */
    AcquireSRWLockExclusive(&lock);
    drop_kept();
    ReleaseSRWLockExclusive(&lock);
    p = VirtualAlloc(NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  return p;
}

GLOBAL(void)
jpeg_free_large(j_common_ptr cinfo, void *object, size_t sizeofobject)
{
  size_t size;

  if (sizeofobject < KEEP_FROM) {
    free(object);
    return;
  }
  /* A block is kept at the size it was mapped with: both round the same object size alike. */
  size = rounded(sizeofobject);
  AcquireSRWLockExclusive(&lock);
  if (kept_count < KEPT_MOST && kept_bytes + size <= KEPT_BYTES_MOST) {
    kept[kept_count].p = object;
    kept[kept_count].size = size;
    kept_count++;
    kept_bytes += size;
    object = NULL;
  }
  ReleaseSRWLockExclusive(&lock);
  if (object)
    VirtualFree(object, 0, MEM_RELEASE);
}

void jr_jpeg_release_kept(void)
{
  AcquireSRWLockExclusive(&lock);
  drop_kept();
  ReleaseSRWLockExclusive(&lock);
}

/* As jmemnobs.c: the cap set in max_memory_to_use, else all that is asked for. */
GLOBAL(size_t)
jpeg_mem_available(j_common_ptr cinfo, size_t min_bytes_needed,
                   size_t max_bytes_needed, size_t already_allocated)
{
  if (cinfo->mem->max_memory_to_use) {
    if ((size_t)cinfo->mem->max_memory_to_use > already_allocated)
      return cinfo->mem->max_memory_to_use - already_allocated;
    else
      return 0;
  } else {
    return max_bytes_needed;
  }
}

/* No backing store: a work area over the cap is an error, as with jmemnobs.c. */
GLOBAL(void)
jpeg_open_backing_store(j_common_ptr cinfo, backing_store_ptr info,
                        long total_bytes_needed)
{
  ERREXIT(cinfo, JERR_NO_BACKING_STORE);
}

GLOBAL(long)
jpeg_mem_init(j_common_ptr cinfo)
{
  return 0;
}

GLOBAL(void)
jpeg_mem_term(j_common_ptr cinfo)
{
}
