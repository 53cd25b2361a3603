/*
 * Factors the matrix once, then finds the inverse column by column, solving for one unit vector at
 * a time. Row swaps made while factoring are recorded in permutation and applied to those unit
 * vectors.
 */
#include "Modules/Map/HVMatrix4.h"

#include <utility>

_HVMatrix4 invertMatrix4x4(_HVMatrix4 matrix, std::uint8_t* success) {
    // a[row][col], factored in place into L (unit diagonal, below) and U (on and above the diagonal).
    float a[4][4];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            a[row][col] = matrix.m[col * 4 + row];
    int permutation[4] = {0, 1, 2, 3};
    bool singular = false;
    for (int k = 0; k < 4; ++k) {
        int pivot = k;
        for (int row = k + 1; row < 4; ++row)
            if (std::fabs(a[row][k]) > std::fabs(a[pivot][k]))
                pivot = row;
        // If even the largest candidate is exactly 0, the column is skipped, which avoids a
        // division by zero below.
        if (a[pivot][k] == 0.0f) {
            singular = true;
            continue;
        }
        if (pivot != k) {
            std::swap(a[pivot], a[k]);
            std::swap(permutation[pivot], permutation[k]);
        }
        for (int row = k + 1; row < 4; ++row) {
            a[row][k] /= a[k][k];
            for (int col = k + 1; col < 4; ++col)
                a[row][col] -= a[row][k] * a[k][col];
        }
    }
    if (success)
        *success = singular ? 0 : 1;
    // The caller gets its input back unchanged, so only success tells the two outcomes apart.
    if (singular)
        return matrix;

    _HVMatrix4 inverse;
    for (int col = 0; col < 4; ++col) {
        // Solve L U x = P e_col.
        float x[4];
        for (int row = 0; row < 4; ++row) {
            // After a swap of rows 0 and 1 permutation is {1, 0, 2, 3}, so for column 0 the 1
            // stands in row 1.
            float sum = permutation[row] == col ? 1.0f : 0.0f;
            for (int j = 0; j < row; ++j)
                sum -= a[row][j] * x[j];
            x[row] = sum;
        }
        for (int row = 3; row >= 0; --row) {
            float sum = x[row];
            for (int j = row + 1; j < 4; ++j)
                sum -= a[row][j] * x[j];
            x[row] = sum / a[row][row];
        }
        for (int row = 0; row < 4; ++row)
            inverse.m[col * 4 + row] = x[row];
    }
    return inverse;
}
