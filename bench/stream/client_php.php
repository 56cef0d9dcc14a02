<?php
// Stream benchmark client through the PHP module: one list_boreholes call.
//   php -d extension=zud_adevoded.so client_php.php HOST PORT CERT [OUT]
// Prints the result's length; with OUT also writes the result there.
[$host, $port, $cert] = [$argv[1], (int) $argv[2], $argv[3]];
$client = new zud_adevoded_client($host, $port, $cert);
$result = $client->list_boreholes(
    '{"srs":"EPSG:2056","credentials":{"kiv_user":"bench","kiv_groups":[],"web_user":null}}');
if (isset($argv[4])) {
    file_put_contents($argv[4], $result);
}
echo strlen($result), "\n";
