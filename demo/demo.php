<?php
// Creates a client for the local service with its certificate file and
// prints what every operation returns.
$host = getenv('ZUD_DEMO_HOST') ?: '127.0.0.1';
$port = (int) getenv('ZUD_DEMO_PORT');
$cert = getenv('ZUD_DEMO_CERT');

$credentials = ['kiv_user' => 'demo', 'kiv_groups' => ['geology'], 'web_user' => null];

function show(string $title, string $json): void {
    echo "== $title\n", $json, "\n";
}

try {
    $client = new zud_adevoded_client($host, $port, $cert);
    show('list_boreholes', $client->list_boreholes(json_encode(['srs' => 'EPSG:2056', 'credentials' => $credentials])));
    show('list_layers', $client->list_layers(json_encode(['id' => 'BH-1001', 'credentials' => $credentials])));
    show('list_layers_with_path', $client->list_layers_with_path(
        json_encode(['id' => 'BH-1001', 'srs' => 'EPSG:2056', 'credentials' => $credentials])));
    show('list_boreholes_on_line_string', $client->list_boreholes_on_line_string(json_encode(
        ['line_string' => [[2600000, 1247000], [2601000, 1248000]], 'srs' => 'EPSG:2056',
            'projection_distance' => 50, 'filters' => null, 'credentials' => $credentials])));
    show('list_boreholes_by_filter', $client->list_boreholes_by_filter(json_encode(
        ['filters' => ['type' => 'Length', 'value' => 20, 'operator' => '>='], 'credentials' => $credentials])));
    show('list_boreholes_with_layers', $client->list_boreholes_with_layers(json_encode(
        ['ids' => ['BH-1001', 'BH-1002'], 'srs' => 'EPSG:2056', 'credentials' => $credentials])));
    show('list_boreholes_with_layers_with_path', $client->list_boreholes_with_layers_with_path(json_encode(
        ['ids' => ['BH-1001', 'BH-1002'], 'srs' => 'EPSG:2056', 'credentials' => $credentials])));
    show('list_logs_for_boreholes', $client->list_logs_for_boreholes(json_encode(
        ['ids' => ['BH-1001', 'BH-1003'], 'credentials' => $credentials])));
    show('get_log_values_for_boreholes', $client->get_log_values_for_boreholes(json_encode(
        ['values' => [['borehole_id' => 'BH-1001', 'log_name' => 'GR'], ['BH-1003', 'GR']], 'credentials' => $credentials])));
    show('get_stratigraphy_data', $client->get_stratigraphy_data(json_encode(['language_id' => 'en'])));
    show('get_lithology_data', $client->get_lithology_data(json_encode(['language_id' => 'en'])));
    show('get_borehole_translations', $client->get_borehole_translations(json_encode(
        ['language_id' => 'de', 'borehole_ids' => ['BH-1001', 'BH-1002'], 'credentials' => $credentials])));
    show('get_layer_translations', $client->get_layer_translations(json_encode(
        ['language_id' => 'de', 'layer_ids' => ['BH-1001-L1'], 'credentials' => $credentials])));
    show('get_borehole_metadata', $client->get_borehole_metadata(json_encode(
        ['borehole_ids' => ['BH-1001', 'BH-1002', 'BH-1003'], 'credentials' => $credentials])));
    show('get_log_overview', $client->get_log_overview());
    show('get_lithology_textures', $client->get_lithology_textures());
    show('list_supported_languages', $client->list_supported_languages());
    show('get_borehole_count', $client->get_borehole_count(json_encode(['credentials' => $credentials])));

    // The exports write the streamed archive into the directory named in the request.
    $dir = sys_get_temp_dir() . '/zud-demo-export-' . bin2hex(random_bytes(8));
    if (!@mkdir($dir, 0700)) {
        throw new Exception("cannot create the directory $dir");
    }
    $exports = [
        'export_las' => ['write_to_directory' => $dir, 'requested_data' => [
            ['borehole_id' => 'BH-1001', 'download_original' => false, 'include_strat' => false,
             'include_litho' => false, 'include_logs' => ['GR']]], 'credentials' => $credentials],
        'export_csv' => ['write_to_directory' => $dir, 'borehole_ids' => ['BH-1001'], 'credentials' => $credentials],
        'export_all' => ['write_to_directory' => $dir, 'requested_data' => [
            ['borehole_id' => 'BH-1001', 'download_original' => false, 'include_logs' => ['GR']]],
            'credentials' => $credentials],
    ];
    try {
        foreach ($exports as $method => $request) {
            $export = $client->$method(json_encode($request));
            show($method, $export);
            $zip = json_decode($export)->path_to_zip;
            echo "archive: ", filesize($zip), " bytes\n";
            unlink($zip);
        }
    } finally {
        rmdir($dir);
    }
} catch (Exception $e) {
    fwrite(STDERR, "demo failed: " . $e->getMessage() . "\n");
    exit(1);
}
