/* The floor an export is measured against: only the Sub filter and one zlib deflate at
 * level 9 (window 15, memory level 8, default strategy) of every layer's pixels, on one
 * core, output discarded. Input: the .raw file written by make_bench_docs. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: bench_floor DOC.raw\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    uint32_t header[3];
    unsigned char out[65536];
    unsigned long long compressed = 0;
    while (fread(header, sizeof header, 1, in) == 1) {
        size_t stride = (size_t)header[0] * header[2];
        unsigned char* row = malloc(stride);
        unsigned char* filtered = malloc(stride + 1);
        z_stream z;
        memset(&z, 0, sizeof z);
        if (!row || !filtered || deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
        for (uint32_t y = 0; y < header[1]; ++y) {
            if (fread(row, 1, stride, in) != stride) return 1;
            filtered[0] = 1;
            for (size_t i = 0; i < stride; ++i)
                filtered[i + 1] = (unsigned char)(row[i] - (i >= header[2] ? row[i - header[2]] : 0));
            z.next_in = filtered;
            z.avail_in = (uInt)(stride + 1);
            while (z.avail_in > 0) {
                z.next_out = out;
                z.avail_out = sizeof out;
                deflate(&z, Z_NO_FLUSH);
                compressed += sizeof out - z.avail_out;
            }
        }
        int status;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            status = deflate(&z, Z_FINISH);
            compressed += sizeof out - z.avail_out;
        } while (status == Z_OK);
        deflateEnd(&z);
        free(row);
        free(filtered);
    }
    fclose(in);
    printf("%llu compressed bytes\n", compressed);
    return 0;
}
