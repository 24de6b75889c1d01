/* A program on the installed library: assembles a source, lists the code and
 * draws it (a PNG picture and an animated SVG drawing), writing each result
 * into the output folder for the caller to compare with the programs'. */
#include <pix/pix.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int save(const char *dir, const char *name, const pix_buffer *b) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE *f = fopen(path, "wb");
  if (f == NULL) return 0;
  int ok = fwrite(b->data, 1, b->size, f) == b->size;
  return fclose(f) == 0 && ok;
}

/* Saves the output; 0 unless the call ended with status 0. */
static int done(const char *what, int status, pix_buffer *out, pix_buffer *messages, const char *dir,
                const char *name) {
  int ok = status == 0 && messages->size == 0 && save(dir, name, out);
  if (!ok) fprintf(stderr, "%s: status %d: %s", what, status, (const char *)messages->data);
  pix_free(out);
  pix_free(messages);
  return ok;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: consumer SOURCE OUTDIR\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (f == NULL) return 2;
  static char source[1 << 20];
  size_t size = fread(source, 1, sizeof source, f);
  fclose(f);

  pix_buffer code, out, messages;
  int status = pix_assemble(source, size, "", &code, &messages);
  int ok = status == 0 && save(argv[2], "code.nap", &code);
  pix_free(&messages);
  ok = done("pix_list", pix_list(code.data, code.size, "", &out, &messages), &out, &messages, argv[2],
            "listing.txt") && ok;
  ok = done("pix_list -r", pix_list(code.data, code.size, "-r", &out, &messages), &out, &messages, argv[2],
            "relisting.txt") && ok;
  ok = done("pix_render", pix_render(code.data, code.size, "", &out, &messages), &out, &messages, argv[2],
            "picture.png") && ok;
  ok = done("pix_render svg", pix_render(code.data, code.size, "-w 640 -f svg -a", &out, &messages), &out,
            &messages, argv[2], "drawing.svg") && ok;
  pix_free(&code);
  /* A refused switch: status 1 and a message, no output. */
  status = pix_render(NULL, 0, "-o picture.png", &out, &messages);
  if (status != 1 || out.size != 0 || strstr((const char *)messages.data, "'-o' refused") == NULL) {
    fprintf(stderr, "pix_render -o: status %d: %s", status, (const char *)messages.data);
    ok = 0;
  }
  pix_free(&out);
  pix_free(&messages);
  printf("pix %s\n", pix_version());
  return ok ? 0 : 1;
}
