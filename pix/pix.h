/* pix: the assembler, the lister and the renderer of NAPLPS picture code as
 * calls of a library. Each call is the library form of one program: it takes
 * the same switches as that program's command line, as one string, reads its
 * input from memory, hands back what the program would have written to its
 * standard output and standard error, and returns the exit status the
 * program would have returned.
 *
 *   pix_assemble  is  pixasm SWITCHES < source > code 2> messages
 *   pix_list      is  pixdis SWITCHES - < code > listing 2> messages
 *   pix_render    is  pixrender -o - SWITCHES - < code > picture 2> messages
 *
 * Switches. The string is split into words at blanks (spaces, tabs, line
 * ends); quotes and backslashes are ordinary characters, not honoured, so a
 * word cannot hold a blank. A null string is an empty one. The call supplies
 * the input and takes the output itself: a switch that names a file (pixasm's
 * -Outfile, pixdis's -o, pixrender's -o and -d) and any word that would be an
 * input name (a word not starting with "-", or "-" alone) are refused with
 * status 1 and a message, and nothing is run.
 *
 * Buffers. Each output buffer passed in is filled whatever the status: data
 * points to size bytes followed by one NUL byte that size does not count (so
 * messages and listings can be used as C strings), and must be given back with
 * pix_free. A null pointer in place of a buffer drops that output.
 *
 * Threads. Calls share no state: any number may run at once on different
 * buffers. Each call reads its own font configuration.
 *
 * Status. 0 and the programs' own failure statuses as their manual pages give
 * them; -1 when the library itself could not run the call (out of memory, an
 * input pointer that is null while its size is not 0); the messages then say
 * why.
 */
#ifndef PIX_PIX_H
#define PIX_PIX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pix_buffer {
  unsigned char *data;
  size_t size;
} pix_buffer;

/* pixasm: the source (Shift-JIS text, as the program reads it) in; the code
 * and the messages out. */
int pix_assemble(const char *source, size_t size, const char *switches, pix_buffer *code,
                 pix_buffer *messages);

/* pixdis: the code in (listed as the standard input, "<stdin>"); the listing
 * and the messages out. switches e.g. "-r". */
int pix_list(const unsigned char *code, size_t size, const char *switches, pix_buffer *listing,
             pix_buffer *messages);

/* pixrender: the code in; the picture (PNG unless -f svg) and the messages
 * out. switches e.g. "-w 640 -f svg -t prodigy -a". */
int pix_render(const unsigned char *code, size_t size, const char *switches, pix_buffer *picture,
               pix_buffer *messages);

/* Frees what a call put in the buffer and empties it (data NULL, size 0). A
 * null pointer or an empty buffer is left alone. */
void pix_free(pix_buffer *buffer);

/* The library's version, "MAJOR.MINOR" (a constant string). */
const char *pix_version(void);

#ifdef __cplusplus
}
#endif

#endif /* PIX_PIX_H */
