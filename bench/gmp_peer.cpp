// The GMP program of the side-by-side comparison:
//   gmp_peer pow BASE EXPONENT   prints BASE^EXPONENT
//   gmp_peer mul                 reads two numbers from standard input, prints their product
#include <gmp.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    mpz_t a, b;
    mpz_inits(a, b, nullptr);
    if (argc == 4 && strcmp(argv[1], "pow") == 0) {
        mpz_set_str(a, argv[2], 10);
        mpz_pow_ui(a, a, strtoul(argv[3], nullptr, 10));
    } else if (argc == 2 && strcmp(argv[1], "mul") == 0) {
        if (mpz_inp_str(a, stdin, 10) == 0 || mpz_inp_str(b, stdin, 10) == 0)
            return 1;
        mpz_mul(a, a, b);
    } else {
        fprintf(stderr, "usage: gmp_peer pow BASE EXPONENT | gmp_peer mul\n");
        return 2;
    }
    mpz_out_str(stdout, 10, a);
    putchar('\n');
    mpz_clears(a, b, nullptr);
    return 0;
}
