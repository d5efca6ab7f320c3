// The calls into Linux of both system seams: the engine's
// (engine_system.h) and the front end's (front_system.h).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "engine_system.h"
#include "front_system.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Each seam maps the pages of the buffers it owns: the engine its work
// buffers, the front end its run buffers.
struct PageMapping {
    const char *name;
    void (*map)(void *start, size_t bytes);
};
const PageMapping PAGE_MAPPINGS[] = {
    {"map_for_writing (engine)", map_for_writing},
    {"map_pages_for_writing (front end)", map_pages_for_writing},
};

// Each maps the pages its bytes touch, from the page of the first to that of
// the last, and writes nothing: a page written before keeps its bytes, and
// the pages on either side stay unmapped.
TEST(MapForWriting, MapsTheRangesPagesAndKeepsTheirBytes)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t pages = 16;
    for (const PageMapping &mapping : PAGE_MAPPINGS) {
        SCOPED_TRACE(mapping.name);
        char *block = (char *)mmap(nullptr, pages * page, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        if (madvise(block + 15 * page, page, MADV_POPULATE_WRITE) != 0) {
            munmap(block, pages * page);
            GTEST_SKIP() << "this kernel maps no pages ahead of writes";
        }
        block[2 * page + 7] = 'x';
        // Bytes 5 into page 1 to 5 into page 11: pages 1 to 11.
        mapping.map(block + page + 5, 10 * page);
        mapping.map(block + 13 * page, 0);

        std::vector<unsigned char> resident(pages);
        ASSERT_EQ(mincore(block, pages * page, resident.data()), 0);
        for (size_t p = 0; p < pages; p++)
            EXPECT_EQ(resident[p] & 1, (p >= 1 && p <= 11) || p == 15 ? 1 : 0) << "page " << p;
        EXPECT_EQ(block[2 * page + 7], 'x');
        EXPECT_EQ(block[2 * page + 8], 0);
        munmap(block, pages * page);
    }
}

}  // namespace
