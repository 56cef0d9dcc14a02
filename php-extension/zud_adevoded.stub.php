<?php

/**
 * The PHP surface of the module, written once: scripts/gen-php-stub.sh makes
 * src/zud_adevoded_arginfo.h from it (committed; the build never runs the
 * generator). The operations are those of c-api/include/zud_adevoded_operations.h,
 * in its order.
 *
 * @generate-class-entries
 */

class zud_adevoded_client
{
    public function __construct(string $host, int $port, ?string $cert_file = null, ?string $proxy = '{"type": "no_proxy"}') {}

    /** @return string */
    public function list_boreholes(string $json_params) {}

    /** @return string */
    public function list_layers(string $json_params) {}

    /** @return string */
    public function list_layers_with_path(string $json_params) {}

    /** @return string */
    public function list_boreholes_on_line_string(string $json_params) {}

    /** @return string */
    public function list_boreholes_by_filter(string $json_params) {}

    /** @return string */
    public function list_boreholes_with_layers(string $json_params) {}

    /** @return string */
    public function list_boreholes_with_layers_with_path(string $json_params) {}

    /** @return string */
    public function list_logs_for_boreholes(string $json_params) {}

    /** @return string */
    public function get_log_values_for_boreholes(string $json_params) {}

    /** @return string */
    public function get_stratigraphy_data(string $json_params) {}

    /** @return string */
    public function get_lithology_data(string $json_params) {}

    /** @return string */
    public function get_borehole_translations(string $json_params) {}

    /** @return string */
    public function get_layer_translations(string $json_params) {}

    /** @return string */
    public function get_borehole_metadata(string $json_params) {}

    /** @return string */
    public function get_log_overview() {}

    /** @return string */
    public function get_lithology_textures() {}

    /** @return string */
    public function list_supported_languages() {}

    /** @return string */
    public function get_borehole_count(string $json_params) {}

    /** @return string */
    public function export_las(string $json_params) {}

    /** @return string */
    public function export_csv(string $json_params) {}

    /** @return string */
    public function export_all(string $json_params) {}
}
