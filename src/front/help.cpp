#include <cstdio>
#include "front_internal.h"

void print_help()
{
    printf("Quilbex, Multiplication of INtegers, an OpenMP (multi-threaded) string multiplier, 16 threads enforced, written by Zerp, 2012-Nov-16, revision 5fix.\n");
    printf("Usage: Quilbex [Number Power [/turbo|/stats]]\n");
    printf("Note0: With no parameters given, interactive multiplication regime is on.\n");
    printf("Note1: Power is signed 32bit integer i.e. up to 2^31-1=2,147,483,647.\n");
    printf("Note2: Multiplicand or/and Multiplier cannot exceed %d digits.\n", (int)MAX_OPERAND_DIGITS);
    printf("Note3: '/turbo' regime is several times (only) faster.\n");
    printf("Note4: '/stats' is '/turbo' too, also dumps the result to 'Quilbex.txt'.\n");
    printf("Note5: When power is big enough (as in Example3) Quilbexs (or the prosaic DPS) is an useful CPU clock pseudo-measure.\n");
    printf("Example1: D:\\_ZERP\\Quilbex>Quilbex.exe 18446744073709551616 2\n");
    printf("340282366920938463463374607431768211456\n");
    printf("Example2: D:\\_ZERP\\Quilbex>Quilbex.exe\n");
    printf("Multiplicand: 18446744073709551616\n");
    printf("Multiplier  : 18446744073709551616\n");
    printf("Result      : 340282366920938463463374607431768211456\n");
    printf("Example3: D:\\_ZERP\\Quilbex>Quilbex.exe 2 1048576 /stats\n");
    printf("...\n");
    printf("Multiplying performance for operands 39457 digits long: 77842742 Quilbexs i.e. digits per second.\n");
    printf("Multiplying performance for operands 78914 digits long: 77842742 Quilbexs i.e. digits per second.\n");
    printf("Multiplying performance for operands 157827 digits long: 77358266 Quilbexs i.e. digits per second.\n");
    printf("Dumping the result to 'Quilbex.txt' ... OK\n");
}
