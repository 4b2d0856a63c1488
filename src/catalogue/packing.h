// Packing loose cart images into archives before the archive scan.
#pragma once

void PackLooseCarts();
