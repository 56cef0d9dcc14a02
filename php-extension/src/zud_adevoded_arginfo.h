/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: fd81b654d505bda818f15ef385937a28e0d45bcc */

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_zud_adevoded_client___construct, 0, 0, 2)
	ZEND_ARG_TYPE_INFO(0, host, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO(0, port, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, cert_file, IS_STRING, 1, "null")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, proxy, IS_STRING, 1, "\'{\"type\": \"no_proxy\"}\'")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_zud_adevoded_client_list_boreholes, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, json_params, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_zud_adevoded_client_list_layers arginfo_class_zud_adevoded_client_list_boreholes

#define arginfo_class_zud_adevoded_client_list_layers_with_path arginfo_class_zud_adevoded_client_list_boreholes

#define arginfo_class_zud_adevoded_client_list_boreholes_with_layers arginfo_class_zud_adevoded_client_list_boreholes

#define arginfo_class_zud_adevoded_client_list_boreholes_with_layers_with_path arginfo_class_zud_adevoded_client_list_boreholes

#define arginfo_class_zud_adevoded_client_get_borehole_translations arginfo_class_zud_adevoded_client_list_boreholes

#define arginfo_class_zud_adevoded_client_get_layer_translations arginfo_class_zud_adevoded_client_list_boreholes

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_zud_adevoded_client_list_supported_languages, 0, 0, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_zud_adevoded_client_get_borehole_count arginfo_class_zud_adevoded_client_list_boreholes


ZEND_METHOD(zud_adevoded_client, __construct);
/* Each declaration here needs a matching PHP_METHOD definition, or the module cannot link. The
   names must equal the method names used in the table below and the ones that the module's macros
   expand to. */
ZEND_METHOD(zud_adevoded_client, list_boreholes);
ZEND_METHOD(zud_adevoded_client, list_layers);
ZEND_METHOD(zud_adevoded_client, list_layers_with_path);
ZEND_METHOD(zud_adevoded_client, list_boreholes_with_layers);
ZEND_METHOD(zud_adevoded_client, list_boreholes_with_layers_with_path);
ZEND_METHOD(zud_adevoded_client, get_borehole_translations);
ZEND_METHOD(zud_adevoded_client, get_layer_translations);
/* Declares no arguments. The other eight methods after __construct share the list_boreholes
   arginfo, which has one required string json_params. */
ZEND_METHOD(zud_adevoded_client, list_supported_languages);
ZEND_METHOD(zud_adevoded_client, get_borehole_count);


/* Binds each PHP method name to its handler and its arginfo. All ten entries are public instance
   methods, and ZEND_FE_END closes the list. The handlers read their arguments from the call frame
   themselves, so the type information here describes them to the engine rather than parsing them. */
static const zend_function_entry class_zud_adevoded_client_methods[] = {
	ZEND_ME(zud_adevoded_client, __construct, arginfo_class_zud_adevoded_client___construct, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, list_boreholes, arginfo_class_zud_adevoded_client_list_boreholes, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, list_layers, arginfo_class_zud_adevoded_client_list_layers, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, list_layers_with_path, arginfo_class_zud_adevoded_client_list_layers_with_path, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, list_boreholes_with_layers, arginfo_class_zud_adevoded_client_list_boreholes_with_layers, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, list_boreholes_with_layers_with_path, arginfo_class_zud_adevoded_client_list_boreholes_with_layers_with_path, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, get_borehole_translations, arginfo_class_zud_adevoded_client_get_borehole_translations, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, get_layer_translations, arginfo_class_zud_adevoded_client_get_layer_translations, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, list_supported_languages, arginfo_class_zud_adevoded_client_list_supported_languages, ZEND_ACC_PUBLIC)
	ZEND_ME(zud_adevoded_client, get_borehole_count, arginfo_class_zud_adevoded_client_get_borehole_count, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};

/* Called from MINIT. The class is registered with no parent, and no constants or properties are
   added here. */
static zend_class_entry *register_class_zud_adevoded_client(void)
{
	/* ce is a stack template; the engine copies it into the registered entry that class_entry
	   points to. */
	zend_class_entry ce, *class_entry;

	/* Sets the class name that PHP code uses and attaches the method table. */
	INIT_CLASS_ENTRY(ce, "zud_adevoded_client", class_zud_adevoded_client_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);

	/* MINIT stores this as zud_adevoded_client_ce and then attaches create_object to it. */
	return class_entry;
}
